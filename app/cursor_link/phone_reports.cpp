#include "app/cursor_link/phone_reports.h"

#include "app/cursor_link/word_reader.h"

namespace murel {
namespace {

constexpr size_t kMaxDisplayStateSize = 6144;
constexpr size_t kMaxDirtyReasonLength = 64;

// Within the display reports' budget.
template <class... Args>
void log_display(PhoneLink& link, LogLevel level, fmt::format_string<Args...> text,
                 Args&&... args) {
  const std::string line = fmt::vformat(text, fmt::make_format_args(args...));
  if (link.display_log_rate.admit_line(line.size())) {
    if (level == LogLevel::warn) {
      kDisplayLog.caused_by_peer().warn("{}", line);
    } else {
      kDisplayLog.caused_by_peer().info("{}", line);
    }
  }
}

std::optional<DisplayState> read_display_state(PhoneLink& link, uint32_t seq,
                                               std::string_view text) {
  LinkLog& log = link.log;
  if (text.size() > kMaxDisplayStateSize) {
    log_display(link, LogLevel::warn, "display DSTATE rejected: oversized seq={} payload_bytes={}",
                seq, text.size());
    log.heard("rx DSTATE seq={} oversized ({} bytes)", seq, text.size());
    return std::nullopt;
  }
  Result<Json> document = Json::parse(text);
  if (!document) {
    log_display(link, LogLevel::warn,
                "display DSTATE rejected: malformed json seq={} payload_bytes={}", seq,
                text.size());
    log.heard("rx DSTATE seq={} malformed json", seq);
    return std::nullopt;
  }
  const std::optional<uint64_t> epoch = (*document)["topologyEpoch"].as_u64();
  if (!epoch) {
    log_display(link, LogLevel::warn, "display DSTATE rejected: missing topology epoch seq={}",
                seq);
    log.heard("rx DSTATE seq={} missing topologyEpoch", seq);
    return std::nullopt;
  }
  return DisplayState{*epoch, std::move(*document)};
}

// False for a repeat, or one that was overtaken on its way.
bool store_display_state(PhoneLink& link, uint32_t seq, const DisplayState& display) {
  const auto record = link.record();
  if (record->phone.display_sequence >= seq) {
    return false;
  }
  record->phone.display_sequence = seq;
  record->phone.display = display;
  return true;
}

std::optional<std::string> open_session_id(PhoneLink& link) {
  const auto record = link.record();
  return record->cal_session ? std::optional(record->cal_session->id) : std::nullopt;
}

}  // namespace

void handle_display_state(PhoneLink& link, const PhoneLine& line) {
  std::string_view text = line.rest;
  uint32_t seq = 0;
  if (!read_word(take_field(text), seq) || text.empty() || !link.source_is_peer(line.source)) {
    return;
  }
  // Also for a document that is refused: sending it again would not mend it.
  link.reply(line.source, fmt::format("DSACK {}", seq));
  const std::optional<DisplayState> display = read_display_state(link, seq, text);
  if (!display || !store_display_state(link, seq, *display)) {
    return;
  }
  const uint64_t epoch = display->topology_epoch;
  log_display(link, LogLevel::info, "display DSTATE accepted source={} seq={} epoch={} payload={}",
              line.source.text(), seq, epoch, text);
  link.log.heard("rx DSTATE seq={} epoch={}", seq, epoch);
  link.log.file_only(fmt::format("dstate epoch={} reason=rx_seq_{} payload={}", epoch, seq, text),
                     LinkLog::Cause::phone);
  link.emit_report("displayState", to_json(*display));
}

void handle_display_dirty(PhoneLink& link, const PhoneLine& line) {
  if (!link.source_is_peer(line.source)) {
    return;
  }
  std::string words;
  for (const std::string_view word : split_words(line.rest)) {
    words += word;
  }
  const std::string_view reason = first_characters(words, kMaxDirtyReasonLength);
  const bool has_display = link.record()->phone.display.has_value();
  link.log.heard("rx DSDIRTY reason={}", reason);
  if (!has_display) {
    link.log.heard("rx DSDIRTY while no DSTATE cached yet reason={}", reason);
  }
  link.emit_report("displayDirty", Json::object({{"reason", reason}}));
}

void handle_rotation(PhoneLink& link, const PhoneLine& line) {
  SurfaceRotation surface;
  if (!read_first_words(line.rest, surface.rotation, surface.width, surface.height) ||
      !link.source_is_peer(line.source)) {
    link.log.console_only(
        fmt::format("[VUZoz] rx ROT ignored from {}: {}", line.source.text(), line.rest),
        link.cause_of(line.source));
    return;
  }
  if (std::exchange(link.record()->phone.rotation, surface) == surface) {
    return;
  }
  log_display(link, LogLevel::info,
              "display ROT changed source={} surface_rotation={} width_px={} height_px={}",
              line.source.text(), surface.rotation, surface.width, surface.height);
  link.log.heard("rx ROT from {}: rot={} size={}x{}", line.source.text(), surface.rotation,
                 surface.width, surface.height);
  link.emit_report("rot", to_json(surface));
}

void handle_device(PhoneLink& link, const PhoneLine& line) {
  const Result<DeviceFingerprint> device = from_json_text<DeviceFingerprint>(line.rest);
  if (!device) {
    link.log.heard_from(link.cause_of(line.source), "rx DEV malformed from {}", line.source.text());
    return;
  }
  if (!link.source_is_peer(line.source)) {
    return;
  }
  link.log.heard("rx DEV from {}: {}/{} {}x{}", line.source.text(), device->manufacturer,
                 device->model, device->native_width, device->native_height);
  const Json fingerprint = to_json(*device);
  Json document = Json::parse(line.rest).value_or(fingerprint);
  {
    const auto record = link.record();
    record->phone.fingerprint = *device;
    record->phone.device_document = std::move(document);
  }
  link.emit_report("device", Json::object({{"fingerprint", fingerprint}}));
}

void handle_legacy_log(PhoneLink& link, const PhoneLine& line) {
  if (link.source_is_peer(line.source) && !line.rest.empty()) {
    link.log.phone("legacyLog {}", line.rest);
  }
}

void handle_timed_log(PhoneLink& link, const PhoneLine& line) {
  if (!link.source_is_peer(line.source) || line.rest.empty()) {
    return;
  }
  std::string_view text = line.rest;
  const std::string_view session = take_field(text);
  uint64_t seq = 0;
  uint64_t monotonic_ms = 0;
  int64_t session_ms = 0;
  if (!read_word(take_field(text), seq) || !read_word(take_field(text), monotonic_ms) ||
      !read_word(take_field(text), session_ms) || text.empty()) {
    link.log.console_only(
        fmt::format("[VUZoz] malformed LOG2 from {}: {}", line.source.text(), line.rest),
        LinkLog::Cause::phone);
    return;
  }
  const std::optional<std::string> active = open_session_id(link);
  if (active == session) {
    link.log.phone("appSeq={} appMonoMs={} appSessionMs={} {}", seq, monotonic_ms, session_ms,
                   trim(text));
    return;
  }
  link.log.console_only(
      fmt::format("[VUZoz] stale LOG2 ignored from {}: sid={} seq={} active={}", line.source.text(),
                  session, seq, active ? fmt::format("Some({})", quote(*active)) : "None"),
      LinkLog::Cause::phone);
}

}  // namespace murel
