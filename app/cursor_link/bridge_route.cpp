#include "app/cursor_link/bridge_route.h"

#include "app/cursor_link/bridge_attachment.h"

namespace murel {
namespace {

std::string explain(const AppLinkSendError& error) {
  switch (error.kind) {
    case AppLinkSendError::Kind::busy: return "link timeout";
    case AppLinkSendError::Kind::closed: return "link closed";
    default: return "link io: " + error.text;
  }
}

class OpenedRoute final : public BridgeLink {
 public:
  OpenedRoute(Esp32RouteState& route, uint64_t generation, std::shared_ptr<AppLinkSender> sender)
      : route_(route), generation_(generation), sender_(std::move(sender)) {}

  Result<> send_line(std::string_view line) override {
    return sender_->send_message(app_link::Text{std::string(line)}).map_error(explain);
  }

  bool send_cursor_packet(const CursorPacketBytes& packet, CursorPacketRole role,
                          uint64_t sample_us) override {
    return sender_->send_cursor_packet(packet, role == CursorPacketRole::stream, sample_us)
        .has_value();
  }

  void send_blob_ack(uint32_t transfer_id, uint32_t next_index) override {
    ignore_error(sender_->send_message(app_link::BlobAck{transfer_id, next_index}),
                 "a transfer left without its acknowledgement stalls, and that is told");
  }

  void note_admission() override { route_.reset_failures(generation_); }

 private:
  Esp32RouteState& route_;
  const uint64_t generation_;
  const std::shared_ptr<AppLinkSender> sender_;
};

}  // namespace

BridgeRoute::BridgeRoute(CursorLinkState& state, Esp32RouteState& route,
                         DataRoutePolicyState& policy)
    : state_(state), route_(route) {
  route.set_listener(*this);
  policy.set_listener(*this);
}

std::unique_ptr<RouteReceiver> BridgeRoute::on_route_opened(uint64_t generation,
                                                            std::shared_ptr<AppLinkSender> sender) {
  return std::make_unique<BridgeAttachment>(
      state_, std::make_shared<OpenedRoute>(route_, generation, std::move(sender)));
}

void BridgeRoute::on_policy_changed(CursorRoute policy, uint64_t generation) {
  state_.stream.on_route_change(policy, generation);
}

}  // namespace murel
