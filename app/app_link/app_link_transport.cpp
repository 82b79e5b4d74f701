#include "app/app_link/app_link_transport.h"

namespace murel {
namespace {

AppLinkSendError to_send_error(const SerialError& error) {
  switch (error.kind) {
    case SerialError::Kind::not_connected: return {AppLinkSendError::Kind::closed, error.text};
    case SerialError::Kind::timed_out: return {AppLinkSendError::Kind::busy, error.text};
    default: return {AppLinkSendError::Kind::other, error.text};
  }
}

class SerialAppLinkTransport final : public AppLinkTransport {
 public:
  explicit SerialAppLinkTransport(std::shared_ptr<SerialLink> link) : link_(std::move(link)) {}

  AppLinkResult<> send_frame(ByteView frame) override {
    return link_->send_applink(frame).map_error(to_send_error);
  }

  AppLinkResult<> send_cursor_frame(ByteView frame, const CursorFrameOptions& options) override {
    return link_->send_applink(frame, options).map_error(to_send_error);
  }

  AppLinkResult<std::optional<Bytes>> receive_frame(Duration timeout) override {
    if (!link_->alive()) {
      return fail(AppLinkSendError{AppLinkSendError::Kind::closed, "serial link closed"});
    }
    return link_->status().next_uplink_frame(timeout);
  }

 private:
  const std::shared_ptr<SerialLink> link_;
};

}  // namespace

std::shared_ptr<AppLinkTransport> make_serial_app_link_transport(std::shared_ptr<SerialLink> link) {
  return std::make_shared<SerialAppLinkTransport>(std::move(link));
}

}  // namespace murel
