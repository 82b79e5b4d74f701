#include "app/troubleshooting/diag_session.h"

#include "app/cursor_link/cursor_link_state.h"
#include "app/troubleshooting/json_lines.h"
#include "base/crypto.h"
#include "base/log.h"
#include "base/numbers.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::diag_session"};

// The stop can be part of closing a window or of the exit, so even a phone that is there gets
// little time.
constexpr Duration kPhoneReportTime = 150ms;
constexpr Duration kSettleTime = 20ms;

struct RecordingFile {
  Path path;
  File file;
};

OsResult<RecordingFile> create_recording(const Path& folder) {
  MUREL_TRY(create_folders(folder));
  // Two runs within a millisecond still get a file each, in their order.
  for (int64_t stamp = unix_millis();; ++stamp) {
    Path path = folder / fmt::format("diag-{}.jsonl", stamp);
    if (OsResult<File> file = File::open(path, File::Mode::create_new)) {
      return RecordingFile{std::move(path), std::move(*file)};
    } else if (!file.error().is_already_exists()) {
      return fail(file.error());
    }
  }
}

}  // namespace

class DiagSessionRecorder::Run {
 public:
  Run(RecordingFile recording, SerialLinkState& links)
      : recording_(std::move(recording)), links_(links), diagnostics_(links.diagnostics()) {}

  const std::string& id() const { return id_; }
  const Path& path() const { return recording_.path; }
  Instant started_at() const { return baseline_.started_at; }
  void observe_uncounted_route() { findings_.observe_uncounted_route(); }

  void write_event(const char* name, const Json::Object& more) {
    Json::Object members{{"event", name},
                         {"atSecs", round_to_decimals(as_seconds(steady_now() - started_at()), 3)}};
    members.insert(members.end(), more.begin(), more.end());
    write_line(Json::object_in_order(std::move(members)));
  }

  void note_gear_change(std::optional<uint32_t> from_hz, uint32_t to_hz) {
    ++gear_changes_;
    write_event("gear_changed", {{"fromHz", from_hz}, {"toHz", to_hz}});
  }

  void take_sample() {
    const DiagSample sample = esp32_serial_report(links_, baseline_, last_census_, steady_now());
    last_census_ = sample.census;
    ++samples_;
    findings_.observe(sample);
    write_line(to_json(sample));
  }

  void conclude(const std::optional<PhoneCursorArrival>& arrival) {
    take_sample();
    const SerialLinkStatus status = settled_status();
    const CursorConservation conservation = conservation_over_run(status);
    const SerialDiagnostics::SendSnapshot ages = diagnostics_.send_snapshot();
    const CensusNoteState note = diagnostics_.census_snapshot();
    const Json summary = Json::object({
        {"samples", samples_},
        {"gearChanges", gear_changes_},
        {"tickMs", to_json(diagnostics_.tick_snapshot())},
        {"cursorHostMs", to_json(ages.send_latency)},
        {"cursorAgeMs", to_json(ages.tick_age)},
        {"censusNote", Json::object({{"noted", note.noted},
                                     {"ageMs", note.age_ms},
                                     {"offeredSince", note.offered_since}})},
        {"egress", to_json(status.egress.since(baseline_.egress))},
        {"census", to_json(status.cursor_census.since(baseline_.census))},
        {"conservation", to_json(conservation.judged())},
        {"arrival", to_json(arrival)},
    });
    const std::vector<DiagFinding> findings =
        findings_.conclude(conservation, status.cursor_conservation, diagnostics_.write_faults());
    write_event("run_stopped",
                {{"runId", id_}, {"summary", summary}, {"findings", to_json(findings)}});
  }

 private:
  CursorConservation conservation_over_run(const SerialLinkStatus& status) const {
    return CursorConservation::of(status.cursor_census.since(baseline_.census),
                                  status.cursor_conservation.pending_at_end);
  }

  // A packet on its way unbalances the counters for a moment; a lost one does for good.
  SerialLinkStatus settled_status() const {
    const Instant deadline = deadline_after(kSettleTime);
    for (;;) {
      SerialLinkStatus status = serial_link_status(links_, 0);
      if (!findings_.is_unbalanced(conservation_over_run(status), status.cursor_conservation) ||
          steady_now() >= deadline || !this_thread::sleep_for(1ms)) {
        return status;
      }
    }
  }

  void write_line(const Json& line) {
    const OsResult<> written = recording_.file.write(line.dump() + '\n');
    if (!written && !std::exchange(write_failed_, true)) {
      kLog.warn("diag recording write failed: {}", written.error());
    }
  }

  RecordingFile recording_;
  SerialLinkState& links_;
  SerialDiagnostics& diagnostics_;
  const std::string id_ = random_uuid();
  const DiagBaseline baseline_{steady_now(), diagnostics_.census(), diagnostics_.counters()};
  DiagFindings findings_{serial_link_status(links_, 0), diagnostics_.write_faults()};
  CursorCensus last_census_;
  uint64_t samples_ = 0;
  uint64_t gear_changes_ = 0;
  bool write_failed_ = false;
};

DiagSessionRecorder::DiagSessionRecorder(const std::optional<Path>& app_data,
                                         SerialLinkState& links, CursorLinkState& phone)
    : folder_(app_data ? std::optional(*app_data / kRecordingsFolder) : std::nullopt),
      links_(links),
      phone_(phone) {}

DiagSessionRecorder::~DiagSessionRecorder() = default;

void DiagSessionRecorder::diag_session_start(std::string_view transport,
                                             const std::optional<std::string>& port) {
  diag_session_stop();
  links_.diagnostics().reset();
  links_.diagnostics().clear_arrivals();
  if (!folder_) {
    return;
  }
  const std::lock_guard lock(mutex_);
  OsResult<RecordingFile> recording = create_recording(*folder_);
  if (!recording) {
    kLog.warn("diag recording could not be started: {}", recording.error());
    return;
  }
  run_ = std::make_unique<Run>(std::move(*recording), links_);
  run_->write_event(
      "run_started",
      {{"runId", run_->id()}, {"at", format_utc()}, {"transport", transport}, {"port", port}});
  if (Result<Thread> sampler =
          Thread::start("murel-diag-session", [this, &run = *run_] { sample_every_second(run); })) {
    sampler_ = std::move(*sampler);
  } else {
    kLog.warn("diag recording has no samples: {}", sampler.error());
  }
}

// Only the bridge's fast path counts a packet as offered to the writer.
bool DiagSessionRecorder::cursor_bypasses_census() const {
  const std::shared_ptr<SerialLink> link = links_.current();
  return phone_.route() == CursorRoute::lan ||
         (link && link->status().protocol() < kFastCursorProtocol);
}

void DiagSessionRecorder::sample_every_second(Run& run) {
  // From this thread, so that the session's start does not wait for the line to the phone.
  if (const Result<> reset = phone_.stream.request_diagnostics("reset", run.id()); !reset) {
    // Without a phone there are no counters to reset, and nothing is wrong.
    if (reset.error() == kNoPeer) {
      kLog.debug("diag reset of the phone's counters skipped: no phone is linked");
    } else {
      kLog.warn("diag reset of the phone's counters failed: {}", reset.error());
    }
  }
  for (Instant due = run.started_at();;) {
    // After the machine has slept, the missed seconds are not made up for.
    due = std::max(due + 1s, steady_now());
    const bool bypassed_before = cursor_bypasses_census();
    const bool goes_on = this_thread::sleep_until(due);
    const bool bypassed = bypassed_before || cursor_bypasses_census();
    const std::lock_guard lock(mutex_);
    if (bypassed) {
      run.observe_uncounted_route();
    }
    if (!goes_on) {
      return;
    }
    run.take_sample();
  }
}

std::optional<PhoneCursorArrival> DiagSessionRecorder::fetch_arrival(const std::string& run_id) {
  // On a thread that can be stopped, because a line to the phone waits behind a stalled port.
  Queue<bool> sent;
  const Result<Thread> asking = Thread::start("murel-diag-session", [&] {
    sent.push(phone_.stream.request_diagnostics("report", run_id).has_value());
  });
  const Instant deadline = deadline_after(kPhoneReportTime);
  const bool was_asked = sent.pop(deadline).value_or(false);
  return links_.diagnostics().latency_run(run_id, was_asked ? deadline - steady_now() : 0s);
}

void DiagSessionRecorder::diag_session_stop() {
  // Only a start or a stop changes run_, and those never overlap.
  if (!run_) {
    return;
  }
  sampler_.stop_and_join();
  const std::optional<PhoneCursorArrival> arrival = fetch_arrival(run_->id());
  const std::lock_guard lock(mutex_);
  std::exchange(run_, nullptr)->conclude(arrival);
}

std::optional<std::string> DiagSessionRecorder::note_gear_change(std::optional<uint32_t> from_hz,
                                                                 uint32_t to_hz) {
  const std::lock_guard lock(mutex_);
  if (!run_) {
    return std::nullopt;
  }
  run_->note_gear_change(from_hz, to_hz);
  return run_->id();
}

Result<std::optional<Json::Array>> DiagSessionRecorder::replay() const {
  std::vector<FileInfo> files = folder_ ? list_files(*folder_) : std::vector<FileInfo>();
  std::erase_if(files, [](const FileInfo& file) {
    return !path_text(file.path.filename()).starts_with("diag-") ||
           file.path.extension() != ".jsonl";
  });
  if (files.empty()) {
    return std::nullopt;
  }
  OsResult<Json::Array> lines = read_json_objects(files.back().path);
  if (!lines) {
    return fail("diag_replay_failed: {}", lines.error());
  }
  return std::move(*lines);
}

std::optional<Path> DiagSessionRecorder::open_path() const {
  const std::lock_guard lock(mutex_);
  return run_ ? std::optional(run_->path()) : std::nullopt;
}

}  // namespace murel
