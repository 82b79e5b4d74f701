#include "app/lan_upload/lan_upload.h"

#include "app/lan_upload/app_package.h"
#include "base/environment.h"
#include "base/log.h"
#include "base/qr.h"

namespace murel {
namespace {

constexpr uint16_t kDefaultPort = 8421;
constexpr Logger kLog{"murel_lib::lan_upload"};

}  // namespace

// Where a phone finds the server.
struct LanServerAddress {
  LanSelectedInterface selected;
  uint16_t port = 0;

  static Result<LanServerAddress> find(std::optional<uint16_t> port, LanNetworkState& network) {
    if (!port) {
      return fail("lan_server_unavailable");
    }
    network.refresh();
    const std::optional<LanSelectedInterface> selected = network.selected();
    if (!selected) {
      return fail("no_lan_candidate");
    }
    return LanServerAddress{*selected, *port};
  }

  std::string url(std::string_view target) const {
    return fmt::format("http://{}:{}{}", selected.ipv4, port, target);
  }

  void describe_endpoint(Fields& fields) {
    fields.add("host", selected.ipv4);
    fields.add("port", port);
  }

  void describe_interface(Fields& fields) {
    fields.computed("reachable", true);
    fields.add("generation", selected.generation);
    fields.add("interfaceId", selected.interface_id);
  }
};

struct LanUploadSession {
  LanServerAddress address;
  std::string token;
  std::string url;
  std::string qr_svg;

  void describe(Fields& fields) {
    fields.add("url", url);
    fields.computed("bookmarkUrl", address.url("/"));
    address.describe_endpoint(fields);
    fields.add("token", token);
    fields.add("qrSvg", qr_svg);
    fields.computed("expiresInSeconds", UploadSessions::kLifetime.count());
    address.describe_interface(fields);
  }
};

struct LanAppServer {
  LanServerAddress address;
  std::string qr_svg;
  std::string version;
  bool available = false;

  void describe(Fields& fields) {
    fields.computed("url", address.url(kPackageRoute));
    address.describe_endpoint(fields);
    fields.add("qrSvg", qr_svg);
    fields.add("version", version);
    fields.add("available", available);
    address.describe_interface(fields);
  }
};

LanUploadServerState::LanUploadServerState(const Folders& folders, EventSink& events,
                                           LanNetworkState& network, const TrustStore& trust,
                                           ImageUpload& images)
    : network_(network),
      package_access_(events, network, real_clock()),
      routes_{folders, trust, sessions_, images, package_access_} {
  limits_.least_pace.most_behind =
      env_seconds("MUREL_LAN_SLOW_SECONDS", limits_.least_pace.most_behind);
}

Result<uint16_t> LanUploadServerState::start() {
  auto server = HttpServer::bind({kAnyAddress, env_port("MUREL_LAN_PORT", kDefaultPort)});
  if (!server) {
    server = HttpServer::bind({kAnyAddress, 0});
  }
  if (!server) {
    return fail("bind lan-upload server: {}", server.error().text);
  }
  server_ = std::move(*server);
  const Result<> started = server_->start(
      "murel-lan-upload", [this](const HttpRequestHead& request) { return routes_.route(request); },
      limits_,
      [this](HttpTurnedAway why, const std::string& address) { tell_turned_away(why, address); });
  if (!started) {
    server_.reset();
    return fail("spawn lan-upload thread: {}", started.error());
  }
  return port().value_or(0);
}

std::optional<uint16_t> LanUploadServerState::port() const {
  return server_ ? server_->port() : std::nullopt;
}

void LanUploadServerState::tell_turned_away(HttpTurnedAway why, const std::string& address) {
  const bool too_slow = why == HttpTurnedAway::slow_reader || why == HttpTurnedAway::slow_sender;
  LogRate& rate = too_slow ? slow_peer_log_ : turned_away_log_;
  if (!rate.admit(kLog)) {
    return;
  }
  switch (why) {
    case HttpTurnedAway::server_full:
      return kLog.caused_by_peer().warn("lan-upload turned away {}: all {} connections are at work",
                                        address, limits_.connections);
    case HttpTurnedAway::address_full:
      return kLog.caused_by_peer().warn(
          "lan-upload turned away {}: it holds {} connections at work already", address,
          limits_.connections_per_address);
    case HttpTurnedAway::slow_reader:
    case HttpTurnedAway::slow_sender: {
      const bool reader = why == HttpTurnedAway::slow_reader;
      return kLog.caused_by_peer().warn(
          "lan-upload {} {}: it fell {:g} s behind {} bytes a second in {}",
          reader ? "dropped" : "gave up the upload from", address,
          as_seconds(limits_.least_pace.most_behind), limits_.least_pace.least_bytes_per_second,
          reader ? "taking its answer" : "sending it");
    }
  }
}

Result<LanUploadSession> LanUploadServerState::open_session() {
  const Result<LanServerAddress> address = LanServerAddress::find(port(), network_);
  MUREL_TRY(address);
  const std::string token = sessions_.open();
  const std::string url = address->url("/?t=" + token);
  const Result<std::string> code = qr_svg_render(url);
  MUREL_TRY(code);
  return LanUploadSession{*address, token, url, *code};
}

Result<LanAppServer> LanUploadServerState::app_install_info() {
  const Result<LanServerAddress> address = LanServerAddress::find(port(), network_);
  MUREL_TRY(address);
  const Result<std::string> code = qr_svg_render(address->url(kPackageRoute));
  MUREL_TRY(code);
  return LanAppServer{*address, *code, bundled_app_version(routes_.folders),
                      apk_path(routes_.folders).has_value()};
}

void register_lan_upload_commands(CommandTable& commands) {
  // In the lane of the interface's selection, so that an address follows a choice made just before.
  commands.add_in_lane("lan", "lan_upload_start", {}, &LanUploadServerState::open_session);
  commands.add_in_lane("lan", "lan_app_install_info", {}, &LanUploadServerState::app_install_info);
  commands.add("lan_upload_stop", {"token"}, &LanUploadServerState::close_session);
  commands.add_task("server_app_install_info", {"state", "args"}, &server_app_install_info);
}

}  // namespace murel
