// What a phone reaches over the LAN besides the phone link, and the firewall in front of both.
#pragma once

#include "app/cursor_link/cursor_link_state.h"
#include "app/firewall/firewall.h"
#include "app/lan_upload/lan_upload.h"

namespace murel {

class LanServices {
 public:
  LanServices(const Folders& folders, EventSink& events, LanNetworkState& network,
              ComWorker& com_worker, DriverHelper& helper, CursorLinkState& phone,
              ImageUpload& images);

  // Logs a failure, and the application goes on without the server.
  void start_upload_server();

  LanUploadServerState upload;
  FirewallState firewall;

 private:
  CursorLinkState& phone_;
};

}  // namespace murel
