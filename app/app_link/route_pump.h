// The receiving side of an open data route: hands the phone's messages on, and probes an idle line.
#pragma once

#include "app/app_link/route_listener.h"

namespace murel {

class RoutePump {
 public:
  // Without a receiver the messages are dropped.
  RoutePump(std::shared_ptr<AppLinkTransport> transport, std::shared_ptr<AppLinkSender> sender,
            std::unique_ptr<RouteReceiver> receiver, Clock& clock);

  // Until the thread is asked to stop or the link is gone; then calls finish.
  void run();
  // Tells the receiver that the route is down, and lets go of it.
  void finish();

  // Any thread may ask these.
  bool alive() const { return alive_; }
  bool peer_absent() const { return peer_absent_; }

 private:
  AppLinkResult<std::optional<AppLinkMessage>> next_message();
  // These three answer whether the pump goes on.
  bool pump_once();
  bool survives(const AppLinkSendError& read_error);
  bool watch_silence();

  const std::shared_ptr<AppLinkTransport> transport_;
  const std::shared_ptr<AppLinkSender> sender_;
  std::unique_ptr<RouteReceiver> receiver_;
  Clock& clock_;

  Bytes buffer_;
  AppLinkDecoder decoder_;
  Ring<AppLinkMessage> messages_;
  int read_errors_ = 0;
  Instant last_message_at_;
  Instant last_keepalive_at_;
  std::atomic<bool> alive_ = true;
  std::atomic<bool> peer_absent_ = false;
};

}  // namespace murel
