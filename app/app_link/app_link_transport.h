// What carries encoded app-link frames. Any thread may send; one thread receives.
#pragma once

#include "app/serial/serial_link.h"

namespace murel {

struct AppLinkSendError {
  enum class Kind {
    busy,    // the line is not taking anything at present
    closed,  // the link is gone
    other,
  };

  Kind kind = Kind::other;
  std::string text{};
};

template <class T = void>
using AppLinkResult = Result<T, AppLinkSendError>;

class AppLinkTransport {
 public:
  virtual ~AppLinkTransport() = default;

  // Waits for the write.
  [[nodiscard]] virtual AppLinkResult<> send_frame(ByteView frame) = 0;
  // On the fast path where there is one.
  [[nodiscard]] virtual AppLinkResult<> send_cursor_frame(ByteView frame,
                                                          const CursorFrameOptions& options) = 0;
  // None when nothing comes in time, or when the thread is asked to stop.
  [[nodiscard]] virtual AppLinkResult<std::optional<Bytes>> receive_frame(Duration timeout) = 0;
};

std::shared_ptr<AppLinkTransport> make_serial_app_link_transport(std::shared_ptr<SerialLink> link);

}  // namespace murel
