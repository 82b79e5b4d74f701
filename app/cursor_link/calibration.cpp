#include "app/cursor_link/calibration.h"

#include "app/cursor_link/word_reader.h"
#include "base/thread.h"

namespace murel {
namespace {

constexpr std::array kAttemptLimits{250ms, 400ms, 650ms, 1000ms, 1500ms, 2000ms};

enum class AckState { awaited, acknowledged, aborted };

Result<uint32_t> take_sequence_number(PhoneLink& link, std::string_view session_id) {
  const auto record = link.record();
  if (CalSession* const session = record->cal_session_named(session_id)) {
    return session->next_seq++;
  }
  return fail("cal_not_active");
}

AckState cursor_cal_wait_ack(PhoneLink& link, std::string_view session_id, uint32_t seq,
                             Duration limit) {
  AckState state = AckState::awaited;
  link.wait_for(limit, [&](LinkRecord& record) {
    if (const CalSession* const session = record.cal_session_named(session_id); !session) {
      state = AckState::aborted;
    } else if (session->acked.contains(seq)) {
      state = AckState::acknowledged;
    }
    return state != AckState::awaited;
  });
  return state == AckState::awaited && this_thread::stop_requested() ? AckState::aborted : state;
}

// None for a line that is not the peer's or not of the open session; else whether it is new.
std::optional<bool> note_received(PhoneLink& link, const PhoneLine& line, uint32_t seq) {
  const auto record = link.record();
  CalSession* const session = record->cal_session_named(line.argument);
  if (!record->hear_from(line.source, link.clock.now()) || session == nullptr) {
    return std::nullopt;
  }
  return session->received.insert(seq).second;
}

}  // namespace

Result<> cursor_cal_send_acked(PhoneLink& link, std::string_view session_id,
                               std::string_view command, std::string_view argument) {
  const Result<LineSource> target = link.active_target();
  MUREL_TRY(target);
  const Result<uint32_t> seq = take_sequence_number(link, session_id);
  MUREL_TRY(seq);
  const std::string line = fmt::format("CAL {} {} {} {}", session_id, *seq, command, argument);
  const std::string subject = fmt::format("CAL {} seq={}", command, *seq);
  const auto millis_since = [&](Instant start) { return whole_millis(link.clock.now() - start); };
  link.log.desktop("tx {} args='{}'", subject, argument);

  const Instant first_sent = link.clock.now();
  for (size_t attempt = 1; const Duration limit : kAttemptLimits) {
    const Instant sent = link.clock.now();
    const Result<> outcome = target->send_line(line);
    link.log.desktop("tx {} attempt={}/{} timeoutMs={} send={}", subject, attempt,
                     kAttemptLimits.size(), whole_millis(limit),
                     outcome ? "ok" : "error:" + outcome.error());
    switch (cursor_cal_wait_ack(link, session_id, *seq, limit)) {
      case AckState::awaited: ++attempt; break;
      case AckState::aborted:
        link.log.desktop("tx {} aborted", subject);
        return fail("cal_aborted");
      case AckState::acknowledged:
        link.log.desktop("rx ACK {} attempt={} rttMs={} totalMs={}", subject, attempt,
                         millis_since(sent), millis_since(first_sent));
        return {};
    }
  }
  link.log.desktop("tx {} gave up attempts={} totalMs={} (no ACK)", subject, kAttemptLimits.size(),
                   millis_since(first_sent));
  return fail("app_timeout");
}

void handle_cal_ack(PhoneLink& link, const PhoneLine& line) {
  uint32_t seq = 0;
  if (!read_word(line.rest, seq) || !link.source_is_peer(line.source)) {
    return;
  }
  std::optional<std::string> other_session;
  if (const auto record = link.record(); record->cal_session_named(line.argument) != nullptr) {
    record->cal_session->acked.insert(seq);
  } else if (record->cal_session) {
    other_session = record->cal_session->id;
  }
  link.notify_waiters();
  if (other_session) {
    link.log.heard("rx ACK seq={} sid mismatch (got {}, active {})", seq, line.argument,
                   *other_session);
  }
}

std::optional<CalReport> receive_cal_report(PhoneLink& link, const PhoneLine& line) {
  std::string_view rest = line.rest;
  uint32_t seq = 0;
  if (!read_word(take_field(rest), seq) || rest.empty()) {
    return std::nullopt;
  }
  const std::string_view command = take_field(rest);
  const std::string_view arguments = trim(rest);
  const std::optional<bool> fresh = note_received(link, line, seq);
  if (!fresh) {
    return std::nullopt;
  }
  link.reply(line.source, fmt::format("ACK {} {}", line.argument, seq));
  link.log.heard("rx CAL {} seq={} sid={} fresh={} args='{}'", command, seq, line.argument, *fresh,
                 arguments);
  if (!*fresh) {
    return std::nullopt;
  }
  Result<std::optional<CalReport::Body>> body = CalReport::read(command, arguments, seq);
  if (!body) {
    link.log.heard("rx CAL {} malformed args='{}'", command, arguments);
  }
  if (!body || !*body) {
    return std::nullopt;
  }
  return CalReport{std::string(line.argument), std::move(**body)};
}

}  // namespace murel
