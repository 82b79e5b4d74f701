// The phone link's end of one opening of the bridge's data route. The route's pump thread hands it
// what arrives. Once the route has changed or opened anew, an attachment has no effect any more.
#pragma once

#include "app/app_link/route_listener.h"
#include "app/cursor_link/blob_receiver.h"
#include "app/cursor_link/cursor_link_state.h"

namespace murel {

class BridgeAttachment final : public RouteReceiver {
 public:
  BridgeAttachment(CursorLinkState& state, std::shared_ptr<BridgeLink> bridge);

  void on_message(const AppLinkMessage& message) override;
  void on_idle() override;
  void on_lost() override { link_.on_usb_lost(*bridge_); }

 private:
  bool is_current() const;
  bool takes_blobs() const;
  void finish(BlobReceiver::Outcome outcome);
  void deliver(BlobReceiver::Complete image);

  CursorLinkState& state_;
  PhoneLink& link_;
  const std::shared_ptr<BridgeLink> bridge_;
  BlobReceiver blobs_;
};

}  // namespace murel
