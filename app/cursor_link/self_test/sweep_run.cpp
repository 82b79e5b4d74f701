#include "app/cursor_link/self_test/sweep_run.h"

#include "app/cursor_link/calibration.h"
#include "app/cursor_link/self_test/direction_probe.h"
#include "app/cursor_link/self_test/geometry.h"

namespace murel {
namespace {

// A spiral from the centre outwards, then the corners.
constexpr PlanePoint kMainPlan[] = {
    {50, 50},   {52.1, 52.1}, {50, 54},   {46.5, 53.5}, {44, 50}, {45.1, 45.1},
    {50, 41.5}, {57.1, 42.9}, {61.5, 50}, {59.2, 59.2}, {50, 65}, {38, 62},
    {31, 50},   {35.2, 35.2}, {50, 27},   {68, 32},     {78, 50}, {71.6, 71.6},
    {50, 83},   {24.9, 75.1}, {12, 50},   {21.4, 21.4}, {50, 7},  {81.8, 18.2},
    {97, 50},   {99, 99},     {1, 99},    {1, 1},       {99, 1}};
constexpr PlanePoint kRetryPlan[] = {{5, 5},   {50, 5}, {95, 5},  {5, 50}, {50, 50},
                                     {95, 50}, {5, 95}, {50, 95}, {95, 95}};

Result<File> create_artifact(const std::optional<Path>& path) {
  if (!path) {
    return fail("artifact_dir_failed: no application data folder");
  }
  if (const OsResult<> created = create_folders(path->parent_path()); !created) {
    return fail("artifact_dir_failed: {}", created.error());
  }
  OsResult<File> file = File::open(*path, File::Mode::truncate);
  if (!file) {
    return fail("artifact_create_failed: {}", file.error());
  }
  return std::move(*file);
}

bool topology_differs(const Json& before, const Json& after) {
  return before["topologyKind"] != after["topologyKind"] ||
         before["targetDisplayId"] != after["targetDisplayId"];
}

class SweepRun {
 public:
  SweepRun(SweepContext& sweep, File artifact, const ReportedState& phone)
      : sweep_(sweep),
        artifact_(std::move(artifact)),
        evidence_{
            {sweep.session.id, format_utc(), phone.device_document, phone.display_document()}},
        plan_{.requested_display_id = sweep.session.capture_display_id,
              .points_overall = kSelfTestDirections.size() * std::size(kMainPlan)} {}

  Result<SelfTestVerdict> run() {
    MUREL_TRY(artifact_.write(evidence_.start));
    for (const SelfTestDirection direction : kSelfTestDirections) {
      if (goes_on()) {
        probe(direction, 0, kMainPlan);
      }
      if (direction == kSelfTestDirections.front() && last_pass_saw_nothing()) {
        MUREL_TRY(try_another_display(direction));
      }
    }
    complete_evidence();

    const SweepVerdict verdict = self_test_verdict(evidence_);
    MUREL_TRY(artifact_.write(evidence_.end));
    MUREL_TRY(artifact_.write(SelfTestVerdictRecord{verdict, evidence_.end.finished_at}));
    MUREL_TRY(artifact_.flush());
    return SelfTestVerdict{sweep_.id, verdict, self_test_report_text(evidence_, verdict),
                           path_text(*sweep_.artifact_path),
                           path_text(sweep_.session.log_path.value_or(Path()))};
  }

 private:
  bool goes_on() const {
    return !sweep_.should_stop() && !evidence_.end.terminal_error &&
           !evidence_.end.route_unavailable;
  }

  // A pass that was cut short says nothing about the route.
  bool last_pass_saw_nothing() const {
    return !evidence_.passes.empty() && evidence_.passes.back().landed() == 0 && goes_on();
  }

  void probe(SelfTestDirection direction, uint32_t attempt, std::span<const PlanePoint> points) {
    plan_.direction = direction;
    plan_.attempt = attempt;
    plan_.points = points;
    Result<SelfTestPass> pass = self_test_probe_direction(sweep_, artifact_, plan_);
    if (!pass) {
      evidence_.end.terminal_error = pass.error();
      return;
    }
    plan_.points_before += pass->points.size();
    evidence_.passes.push_back(std::move(*pass));
  }

  Result<> try_another_display(SelfTestDirection direction) {
    const ReadyInfo& ready = evidence_.passes.back().record.ready;
    const int32_t from = ready.capture.display_id;
    const std::optional<int32_t> to =
        display_state_other_display_id(evidence_.start.display_state, from);
    if (ready.legacy || !to) {
      evidence_.end.route_unavailable = true;
      return {};
    }
    const std::string& session_id = sweep_.session.id;
    MUREL_TRY(cursor_cal_send_acked(sweep_.link, session_id, "RELAUNCH",
                                    fmt::format("displayId={}", *to)));
    MUREL_TRY(artifact_.write(
        SelfTestRelaunchRecord{from, *to, direction, std::size(kRetryPlan), sweep_.elapsed_ms()}));
    sweep_.raw_test.note_relaunch(session_id, *to);
    plan_.requested_display_id = *to;
    plan_.points_overall += std::size(kRetryPlan);
    probe(direction, 1, kRetryPlan);
    evidence_.end.route_unavailable = last_pass_saw_nothing();
    return {};
  }

  void complete_evidence() {
    SelfTestSessionEndRecord& end = evidence_.end;
    std::set<std::string> degraded;
    for (const SelfTestPass& pass : evidence_.passes) {
      const std::vector<std::string>& markers = pass.record.ready.capture.degraded;
      degraded.insert(markers.begin(), markers.end());
    }
    end.degraded.assign(degraded.begin(), degraded.end());
    end.cancelled = sweep_.should_stop();
    end.display_state = sweep_.link.record()->phone.display_document();
    if (topology_differs(evidence_.start.display_state, end.display_state)) {
      end.flags.emplace_back(kTopologyTransitionFlag);
    }
    end.finished_at = format_utc();
  }

  SweepContext& sweep_;
  ArtifactWriter artifact_;
  SelfTestEvidence evidence_;
  PassPlan plan_;
};

}  // namespace

void SelfTestVerdict::describe(Fields& fields) {
  std::vector<std::string> priority{artifact_path, log_path};
  std::erase(priority, "");
  fields.add("sweepId", sweep_id);
  fields.add("verdict", verdict);
  fields.add("reportText", report_text);
  fields.add("artifactPath", artifact_path);
  fields.add("logPath", log_path);
  fields.computed("priority", to_json(priority));
}

Result<SelfTestVerdict> self_test_sweep_run(SweepContext& sweep) {
  if (sweep.raw_test.status().session_id != sweep.session.id) {
    return fail("raw_test_not_active");
  }
  const ReportedState phone = sweep.link.record()->phone;
  if (!phone.display) {
    return fail("display_state_unavailable");
  }
  Result<File> artifact = create_artifact(sweep.artifact_path);
  MUREL_TRY(artifact);
  return SweepRun(sweep, std::move(*artifact), phone).run();
}

}  // namespace murel
