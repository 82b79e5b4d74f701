#include "app/cursor_link/raw_test/raw_test.h"

#include <fmt/ranges.h>

#include "app/cursor_link/calibration.h"
#include "app/runtime_engine/engine_sinks.h"
#include "base/thread.h"
#include "base/version.h"

namespace murel {
namespace {

constexpr std::string_view kSelfTestOwner = "mapping-self-test";
constexpr Duration kTapLength = 35ms;
// The point index of a tap that belongs to no plan.
constexpr uint64_t kUnplannedPoint = std::numeric_limits<uint64_t>::max();

bool is_percentage(double value) { return value >= 0 && value <= 100; }

int32_t display_to_test(const Json& display) {
  const Json& topology = display["topologyKind"];
  return topology == "desktop" || topology == "external_unknown"
             ? from_json<int32_t>(display["targetDisplayId"]).value_or(0)
             : 0;
}

// Answers what the phone has told about itself by then.
Result<ReportedState> open_cal_session(PhoneLink& link, const RawTestSession& session) {
  const auto record = link.record();
  if (!record->peer) {
    return fail(std::string(kNoPeer));
  }
  if (record->cal_session) {
    return fail("cal_session_already_running");
  }
  if (session.self_test && !record->phone.display) {
    return fail("display_state_unavailable");
  }
  record->cal_session = CalSession{.id = session.id};
  return record->phone;
}

uint64_t topology_epoch(PhoneLink& link) {
  const auto record = link.record();
  return record->phone.display ? record->phone.display->topology_epoch : 0;
}

}  // namespace

void RawTestBeginOptions::describe(Fields& fields) {
  fields.record("RawTestBeginOptions");
  fields.add("selfTest", self_test);
}

void RawTestStatus::describe(Fields& fields) {
  fields.computed("active", session_id.has_value());
  fields.add("sessionId", session_id);
  fields.add("orientation", orientation);
  fields.add("logPath", log_path);
}

void EmitInfo::describe(Fields& fields) {
  fields.add("xPct", x_pct);
  fields.add("yPct", y_pct);
  fields.add("xLogical", x_logical);
  fields.add("yLogical", y_logical);
  fields.add("reportDown", report_down);
  fields.add("epoch", epoch);
  fields.add("captureDisplayId", capture_display_id);
  fields.add("readySeq", ready_seq);
  fields.add("pointIndex", point_index);
  fields.add("atMs", at_ms);
}

std::string RawTestSession::file_name(std::string_view prefix, std::string_view extension) const {
  const CivilTime now = to_utc(wall_now());
  return fmt::format("{}-{:04}{:02}{:02}-{:02}{:02}{:02}-{:.8}.{}", prefix, now.year, now.month,
                     now.day, now.hour, now.minute, now.second, id, extension);
}

Result<RawTestStatus> RawTest::begin(const RawTestBeginOptions& options) {
  const Result<RawTestSession> opened = open(options);
  MUREL_TRY(opened);
  std::string argument = "mirror_raw_test";
  if (options.self_test) {
    argument += fmt::format(" self_test_v2 displayId={}", opened->requested_display_id);
  }
  if (const Result<> begun = cursor_cal_send_acked(link_, opened->id, "BEGIN", argument); !begun) {
    close(opened->id, HidSessionFate::kept);
    return fail(begun.error());
  }
  link_.log.desktop(
      "raw test active calibration=disabled transform=identity hidDevices=touch pen=disabled");
  return status();
}

Result<RawTestSession> RawTest::open(const RawTestBeginOptions& options) {
  const std::lock_guard turn(turn_mutex_);
  if (session()) {
    return fail("raw_test_already_active");
  }
  if (options.self_test) {
    MUREL_TRY(check_self_test_owns_hid());
  }
  RawTestSession opened{
      .id = random_link_token(), .self_test = options.self_test, .started = link_.clock.now()};
  const Result<ReportedState> phone = open_cal_session(link_, opened);
  MUREL_TRY(phone);
  const Json display = phone->display_document();
  opened.requested_display_id = opened.capture_display_id = display_to_test(display);
  opened.log_path = open_log(opened);
  link_.log.desktop("=== raw test session {} begin ===", opened.id);
  link_.log.file_only("DEV raw=" + phone->device_document.dump());
  link_.log.file_only("DSTATE reason=session_start raw=" + display.dump());

  const std::lock_guard lock(mutex_);
  session_ = opened;
  return opened;
}

std::optional<Path> RawTest::open_log(const RawTestSession& session) {
  const std::optional<Path> app_data = link_.folders.app_data();
  if (!app_data) {
    return std::nullopt;
  }
  const Path file = *app_data / kRawTestFolder / session.file_name("mirror-raw", "log");
  if (!create_folders(file.parent_path()) || !link_.log.begin_session(file)) {
    return std::nullopt;
  }
  link_.log.file_only(
      fmt::format("merged Zavura raw-coordinate test log; session={}; calibration=disabled; "
                  "hid=touch-only; affine=identity; pen=disabled; os={}; utc={}",
                  session.id, kPlatformName, format_utc()));
  link_.log.console_only("[MURawTest] merged test log -> " + path_text(file));
  return file;
}

Result<> RawTest::tap(double x_pct, double y_pct) {
  MUREL_TRY(inject(running_id(), x_pct, y_pct, kUnplannedPoint));
  return {};
}

Result<EmitInfo> RawTest::inject(std::string_view id, double x_pct, double y_pct,
                                 uint64_t point_index) {
  if (!is_percentage(x_pct) || !is_percentage(y_pct)) {
    return fail("raw_test_point_invalid");
  }
  const std::lock_guard turn(turn_mutex_);
  const Result<RawTestSession> running = session_named(id);
  MUREL_TRY(running);
  const CursorPosition point = CursorPosition::from_percent(x_pct, y_pct);
  const TouchReport down{.tip = true, .x = point.x, .y = point.y, .count = 1};
  const TouchReport up{.x = point.x, .y = point.y};
  const EmitInfo emit{.x_pct = x_pct,
                      .y_pct = y_pct,
                      .x_logical = point.x,
                      .y_logical = point.y,
                      .report_down = down.bytes(),
                      .epoch = topology_epoch(link_),
                      .capture_display_id = running->capture_display_id,
                      .ready_seq = running->ready_seq,
                      .point_index = point_index,
                      .at_ms = running->millis_at(link_.clock.now())};
  const auto send = [&](const TouchReport& report) {
    link_.log.desktop(
        "raw inject {} target={} bPct={},{} logical={},{} epoch={} captureDisplayId={} readySeq={} "
        "pointIndex={} report={}",
        report.tip ? "DOWN" : "UP", name_of(running->orientation), x_pct, y_pct, point.x, point.y,
        emit.epoch, emit.capture_display_id, emit.ready_seq, point_index, report.bytes());
    return hid_.send_touch(report.bytes());
  };
  MUREL_TRY(send(down));
  link_.clock.sleep_for(kTapLength);
  MUREL_TRY(send(up));
  return emit;
}

Result<> RawTest::set_orientation(std::string_view name) {
  if (const auto orientation = enum_from_name<RawTestOrientation>(name)) {
    return request_rotation(running_id(), *orientation);
  }
  return fail("raw_test_orientation_invalid");
}

Result<> RawTest::request_rotation(std::string_view id, RawTestOrientation orientation) {
  MUREL_TRY(session_named(id));
  link_.log.desktop("raw orientation request target={}", name_of(orientation));
  MUREL_TRY(cursor_cal_send_acked(link_, id, "SET_ROTATION", name_of(orientation)));
  update(id, [&](RawTestSession& session) { session.orientation = orientation; });
  return {};
}

Result<> RawTest::end_session(std::string_view id) {
  const Result<RawTestSession> ending = session_named(id);
  Result<> told;
  if (ending && !ending->end_requested->exchange(true)) {
    link_.log.desktop("raw test END requested");
    if (const Json display = link_.record()->phone.display_document(); !display.is_null()) {
      link_.log.file_only("DSTATE reason=session_end raw=" + display.dump());
    }
    told = cursor_cal_send_acked(link_, id, "END", "raw_test_closed");
  } else {
    // Somebody else may be at it; closing now would abort their wait for the phone.
    std::unique_lock lock(mutex_);
    this_thread::wait_until(closed_, lock, kNever, [&] { return !session_ || session_->id != id; });
  }
  close(id, HidSessionFate::stopped);
  return told;
}

void RawTest::close(std::optional<std::string_view> id, HidSessionFate fate) {
  const std::lock_guard turn(turn_mutex_);
  {
    const std::lock_guard lock(mutex_);
    if (!session_ || (id && session_->id != *id)) {
      return;
    }
    session_.reset();
  }
  closed_.notify_all();
  link_.record()->cal_session.reset();
  link_.notify_waiters();
  link_.log.end_session();
  if (fate == HidSessionFate::stopped) {
    hid_.shutdown();
  }
}

void RawTest::note_report(const CalReport& report) {
  const auto* const geometry = std::get_if<RawTestGeometry>(&report.body);
  if (geometry != nullptr && geometry->kind != RawTestGeometry::Kind::probe_answer) {
    update(report.session_id, [&](RawTestSession& session) {
      session.ready_seq = geometry->seq;
      session.capture_display_id = geometry->capture.display_id;
    });
  }
}

void RawTest::note_relaunch(std::string_view id, int32_t display_id) {
  update(id, [&](RawTestSession& session) {
    session.requested_display_id = session.capture_display_id = display_id;
  });
}

RawTestStatus RawTest::status() const {
  const std::optional<RawTestSession> running = session();
  if (!running) {
    return {};
  }
  return {running->id, running->orientation,
          running->log_path ? std::optional(path_text(*running->log_path)) : std::nullopt};
}

std::optional<RawTestSession> RawTest::session() const {
  const std::lock_guard lock(mutex_);
  return session_;
}

Result<> RawTest::check_self_test_owns_hid() const {
  if (hid_.owner_is(kSelfTestOwner)) {
    return {};
  }
  return hid_.is_running() ? fail("mapping_run_active") : fail("self_test_hid_not_owned");
}

std::string RawTest::running_id() const { return status().session_id.value_or(""); }

Result<RawTestSession> RawTest::session_named(std::string_view id) const {
  if (std::optional<RawTestSession> running = session(); running && running->id == id) {
    return std::move(*running);
  }
  return fail("raw_test_not_active");
}

void RawTest::update(std::string_view id, const std::function<void(RawTestSession&)>& change) {
  const std::lock_guard lock(mutex_);
  if (session_ && session_->id == id) {
    change(*session_);
  }
}

}  // namespace murel
