// The server by which a phone on the LAN uploads screenshots and downloads the companion app, and
// the commands that hand out its addresses. Started once at set-up; then any thread may use it.
#pragma once

#include "app/lan_upload/upload_routes.h"
#include "base/log_rate.h"

namespace murel {

struct LanUploadSession;
struct LanAppServer;

class LanUploadServerState {
 public:
  LanUploadServerState(const Folders& folders, EventSink& events, LanNetworkState& network,
                       const TrustStore& trust, ImageUpload& images);

  // On MUREL_LAN_PORT, or on a port of the system's choice when that is taken.
  [[nodiscard]] Result<uint16_t> start();
  // None unless the server runs.
  std::optional<uint16_t> port() const;
  void clear_sessions() { sessions_.clear(); }

 private:
  friend void register_lan_upload_commands(CommandTable& commands);

  Result<LanUploadSession> open_session();
  void close_session(const std::string& token) { sessions_.close(token); }
  Result<LanAppServer> app_install_info();
  void tell_turned_away(HttpTurnedAway why, const std::string& address);

  LanNetworkState& network_;
  UploadSessions sessions_{real_clock()};
  PackageAccessEvents package_access_;
  const UploadRoutes routes_;
  HttpLimits limits_;
  LogRate turned_away_log_{"connections to the LAN server that were turned away",
                           {.lines = 10, .window = 10s}};
  LogRate slow_peer_log_{"readers and uploaders of the LAN server that were too slow",
                         {.lines = 10, .window = 10s}};
  std::unique_ptr<HttpServer> server_;
};

void register_lan_upload_commands(CommandTable& commands);

}  // namespace murel
