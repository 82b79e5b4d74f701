#include "app/app_link/app_link_sender.h"

#include "app/app_link/log.h"

namespace murel {
namespace {

constexpr uint32_t kBusyResultsToFail = 4;
constexpr Duration kSlowSubmit = 20ms;
constexpr uint64_t kSupersededPerWarning = 125;

auto refused() { return fail(AppLinkSendError{AppLinkSendError::Kind::busy, "link is busy"}); }

}  // namespace

AppLinkSender::AppLinkSender(std::shared_ptr<AppLinkTransport> transport, CursorRoute kind,
                             size_t max_payload, SerialDiagnostics& diagnostics)
    : transport_(std::move(transport)),
      kind_(kind),
      diagnostics_(diagnostics),
      encoder_(max_payload) {
  // Without the thread the outbox is never emptied; everything else still works.
  outbox_thread_ = Thread::start("murel-bulk-cursor", [this] {
                     while (const std::optional<CursorPacketBytes> packet = take_from_outbox()) {
                       submit(*packet);
                     }
                   }).value_or(Thread());
}

AppLinkResult<> AppLinkSender::send_cursor_packet(const CursorPacketBytes& packet, bool replaceable,
                                                  uint64_t send_time_us) {
  if (skips_cursor_packet()) {
    return refused();
  }
  if (kind_ == CursorRoute::lan) {
    put_in_outbox(packet);
    return {};
  }
  return counted(transport_->send_cursor_frame(app_link_encode_cursor_frame(packet),
                                               {replaceable, send_time_us}));
}

AppLinkResult<> AppLinkSender::send_message(const AppLinkMessage& message) {
  if (const auto* const packet = std::get_if<app_link::CursorPacket>(&message)) {
    if (skips_cursor_packet()) {
      return refused();
    }
    put_in_outbox(packet->bytes);
    return {};
  }
  if (failed_) {
    return refused();
  }
  const std::lock_guard lock(message_mutex_);
  for (const AppLinkFrame& frame : encoder_.encode(message)) {
    MUREL_TRY(counted(transport_->send_frame(app_link_encode_frame(frame))));
  }
  return {};
}

AppLinkResult<> AppLinkSender::send_keepalive() {
  return counted(transport_->send_frame(app_link_encode_frame({FrameType::keepalive})));
}

void AppLinkSender::note_traffic() {
  busy_in_a_row_ = 0;
  failed_ = false;
}

AppLinkResult<> AppLinkSender::counted(AppLinkResult<> result) {
  if (result) {
    busy_in_a_row_ = 0;
  } else if (result.error().kind == AppLinkSendError::Kind::busy &&
             ++busy_in_a_row_ >= kBusyResultsToFail) {
    failed_ = true;
  }
  return result;
}

bool AppLinkSender::skips_cursor_packet() {
  const bool skips = failed_;
  if (skips) {
    diagnostics_.count(Census::skipped_absent);
  }
  return skips;
}

void AppLinkSender::put_in_outbox(const CursorPacketBytes& packet) {
  const std::lock_guard lock(outbox_mutex_);
  if (std::exchange(outbox_, packet)) {
    diagnostics_.count(Census::folded_outbox);
    if (++superseded_ == 1 || superseded_ % kSupersededPerWarning == 0) {
      kAppLinkLog.warn(
          "bulk cursor outbox coalesced superseded packets kind={} dropped={} slow_submit={}",
          kind_name(), superseded_, slow_submits_.load());
    }
  }
  outbox_filled_.notify_one();
}

std::optional<CursorPacketBytes> AppLinkSender::take_from_outbox() {
  std::unique_lock lock(outbox_mutex_);
  this_thread::wait_until(outbox_filled_, lock, kNever, [this] { return outbox_.has_value(); });
  return std::exchange(outbox_, std::nullopt);
}

void AppLinkSender::submit(const CursorPacketBytes& packet) {
  if (skips_cursor_packet()) {
    return;
  }
  const Instant start = steady_now();
  const AppLinkResult<> sent =
      counted(transport_->send_frame(app_link_encode_cursor_frame(packet)));
  if (const Duration took = steady_now() - start; took >= kSlowSubmit) {
    kAppLinkLog.warn("bulk cursor submit slow kind={} ms={} slow_submit={}", kind_name(),
                     whole_millis(took), ++slow_submits_);
  }
  // Through the bridge it is the serial writer that counts.
  if (sent && kind_ == CursorRoute::lan) {
    diagnostics_.count(Census::completed_ok);
  }
}

std::string_view AppLinkSender::kind_name() const {
  return kind_ == CursorRoute::lan ? "Lan" : "Esp32Usb";
}

}  // namespace murel
