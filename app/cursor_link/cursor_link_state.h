// The phone link as a whole: its parts, the way from a received line to its handler, and what other
// areas ask of it. It needs no socket: lines can be handed to it directly. Any thread may call.
#pragma once

#include "app/cursor_link/cursor_stream.h"
#include "app/cursor_link/link_socket.h"
#include "app/cursor_link/raw_test/control_listener.h"
#include "app/cursor_link/self_test/self_test.h"

namespace murel {

// A screenshot that came through the bridge, whole and with the right checksum.
struct PhoneImage {
  Bytes data;
  std::string file_name;
  std::string language = "en-US";
};

// What the link needs of the areas above it. They set these before the link is put to work.
struct CursorLinkHooks {
  // Scans anew, and answers the address of the chosen LAN interface.
  std::function<std::optional<std::string>()> lan_address = [] { return std::nullopt; };
  // Runs on a thread of its own and may take long; it must end when that thread is asked to stop.
  std::function<void(const PhoneImage&)> upload_image = [](const PhoneImage&) {};
  // An image that arrived whole but cannot go to the cloud now, as too many are under way: the
  // page learns it where it learns of the uploads.
  std::function<void(const PhoneImage&)> refuse_image = [](const PhoneImage&) {};
  GearChangeHook note_gear_change = [](auto /*from_hz*/, auto /*to_hz*/) { return std::nullopt; };
};

class CursorLinkState {
 public:
  CursorLinkState(EventSink& events, Clock& clock, const Folders& folders,
                  SerialDiagnostics& diagnostics, TouchOutput& hid, LinkLog::Console console = {});
  ~CursorLinkState() { shut_down(); }

  // Once. Answers the port, which is another than `local`'s when that is taken.
  [[nodiscard]] Result<uint16_t> socket_start(const Endpoint& local);
  // Ends all of the link's threads.
  void shut_down();

  // Any bytes from anyone.
  void handle_datagram(ByteView bytes, const LineSource& source);
  // Valid UTF-8, trimmed.
  void handle_line(std::string_view text, const LineSource& source);
  void upload_in_background(PhoneImage image);

  [[nodiscard]] Result<PairingInfo> start_pairing();
  void clear_pending_pairings() { link.record()->pending_pairings.clear(); }

  std::optional<uint16_t> port() { return link.record()->cursor_port; }
  // None while the upload server does not run; discovery is not answered then.
  void set_upload_port(std::optional<uint16_t> port) { link.record()->upload_port = port; }
  CursorRoute route() { return link.record()->route; }
  std::optional<DeviceFingerprint> peer_snapshot() { return link.record()->phone.fingerprint; }
  // The files in the raw-test folder that are being written.
  std::vector<Path> open_files() const;

  CursorLinkHooks hooks;
  PhoneLink link;
  CursorStream stream;
  RawTest raw_test;
  SelfTest self_test{link, raw_test};
  RawTestControl raw_test_control{raw_test, link.log};

 private:
  struct UploadUnderWay;

  void handle_cal_line(const PhoneLine& line);

  std::atomic<size_t> uploads_under_way_ = 0;
  // The phone decides how many images it sends.
  LogRate refused_upload_log_rate_{"the phone's images", {.lines = 2, .window = 10s}};
  TaskPool uploads_{"murel-usb-image", 4};
  LinkSocket socket_;
};

}  // namespace murel
