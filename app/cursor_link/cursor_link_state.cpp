#include "app/cursor_link/cursor_link_state.h"

#include "app/cursor_link/calibration.h"
#include "app/cursor_link/cursor_context.h"
#include "app/cursor_link/discovery.h"
#include "app/cursor_link/handshake.h"
#include "app/cursor_link/phone_reports.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr size_t kMaxDatagramSize = 8192;
// Images that wait for the cloud, or are on their way there: a phone that sends them faster than
// they go must not pile them up, at up to 2 MiB each.
constexpr size_t kMostUploadsUnderWay = 16;

constexpr std::pair<std::string_view, void (*)(PhoneLink&, const PhoneLine&)> kLineHandlers[] = {
    {"PING", handle_ping},
    {"HELLO", handle_hello},
    {"ACK", handle_cal_ack},
    {"DSTATE", handle_display_state},
    {"DSDIRTY", handle_display_dirty},
    {"ROT", handle_rotation},
    {"DEV", handle_device},
    {"CURSOR_CONTEXT_READY", handle_cursor_context_ready},
    {"LOG", handle_legacy_log},
    {"LOG2", handle_timed_log},
};

}  // namespace

CursorLinkState::CursorLinkState(EventSink& events, Clock& clock, const Folders& folders,
                                 SerialDiagnostics& diagnostics, TouchOutput& hid,
                                 LinkLog::Console console)
    : link(events, clock, folders, std::move(console), [this] { raw_test.abandon(); }),
      stream(link, diagnostics, hooks.note_gear_change),
      raw_test(link, hid) {}

Result<uint16_t> CursorLinkState::socket_start(const Endpoint& local) {
  Result<uint16_t> bound = socket_.bind(local);
  MUREL_TRY(bound);
  link.record()->cursor_port = *bound;
  MUREL_TRY(socket_.start([this](const std::optional<Datagram>& datagram) {
    if (datagram) {
      handle_datagram(datagram->bytes, {socket_, datagram->source});
    } else {
      link.check_path_timeouts();
      link.tell_held_back_status();
    }
  }));
  return bound;
}

void CursorLinkState::shut_down() {
  uploads_.request_stop();
  self_test.stop();
  raw_test_control.stop();
  stream.shut_down();
  socket_.stop();
  uploads_.stop_and_join();
}

void CursorLinkState::handle_datagram(ByteView bytes, const LineSource& source) {
  if (bytes.size() <= kMaxDatagramSize) {
    const std::string decoded = lossy_utf8(text_of(bytes));
    if (const std::string_view text = trim(decoded); text.starts_with(kDiscoveryMagic)) {
      answer_discovery(link, text.substr(kDiscoveryMagic.size()), source);
    } else {
      handle_line(text, source);
    }
  }
  // After every datagram: a steady stream of them must not keep a silent phone connected, nor a
  // status held back.
  link.check_path_timeouts();
  link.tell_held_back_status();
}

void CursorLinkState::handle_line(std::string_view text, const LineSource& source) {
  if (route() != source.route()) {
    return;
  }
  const PhoneLine line = PhoneLine::parse(text, source);
  if (line.token == "CAL") {
    handle_cal_line(line);
  } else if (line.token == "CDIAG") {
    stream.handle_arrival_report(line);
  }
  for (const auto& [token, handler] : kLineHandlers) {
    if (line.token == token) {
      handler(link, line);
    }
  }
}

void CursorLinkState::handle_cal_line(const PhoneLine& line) {
  if (const std::optional<CalReport> report = receive_cal_report(link, line)) {
    raw_test.note_report(*report);
    self_test.publish(*report);
    link.emit_report(report->kind(), to_json(*report));
  }
}

// An image with its place among those under way, which it gives back when it goes: after its job
// however that ended, a fault included, or when the pool refused the job.
struct CursorLinkState::UploadUnderWay {
  UploadUnderWay(PhoneImage taken, std::atomic<size_t>& count)
      : image(std::move(taken)), under_way(count) {}
  UploadUnderWay(const UploadUnderWay&) = delete;
  UploadUnderWay& operator=(const UploadUnderWay&) = delete;
  ~UploadUnderWay() { --under_way; }

  PhoneImage image;
  std::atomic<size_t>& under_way;
};

void CursorLinkState::upload_in_background(PhoneImage image) {
  if (uploads_under_way_.fetch_add(1) < kMostUploadsUnderWay) {
    // Apart from the job, so that an image the pool refuses can still be told of.
    auto upload = std::make_shared<UploadUnderWay>(std::move(image), uploads_under_way_);
    if (uploads_.post([this, upload] { hooks.upload_image(upload->image); })) {
      return;
    }
    image = std::move(upload->image);
  } else {
    --uploads_under_way_;
  }
  hooks.refuse_image(image);
  if (refused_upload_log_rate_.admit(kCursorLinkLog)) {
    kCursorLinkLog.caused_by_peer().warn("usb image upload could not be started");
  }
}

Result<PairingInfo> CursorLinkState::start_pairing() {
  const std::optional<uint16_t> bound_port = port();
  if (!bound_port) {
    return fail("cursor_link_unavailable");
  }
  const std::optional<std::string> host = hooks.lan_address();
  if (!host) {
    return fail("no_lan_candidate");
  }
  Result<PairingInfo> pairing = PairingInfo::make(*host, *bound_port);
  MUREL_TRY(pairing);
  const auto record = link.record();
  record->pending_pairings.add(pairing->token, link.clock.now());
  record->pending_pairings.add(pairing->manual_code, link.clock.now());
  return pairing;
}

std::vector<Path> CursorLinkState::open_files() const {
  std::vector<Path> files;
  for (const std::optional<Path>& file : {link.log.session_path(), self_test.artifact_path()}) {
    if (file) {
      files.push_back(*file);
    }
  }
  return files;
}

}  // namespace murel
