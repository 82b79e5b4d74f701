#include "app/cursor_link/cursor_link_commands.h"

#include "app/cursor_link/cursor_context.h"
#include "app/cursor_link/cursor_link_state.h"
#include "base/version.h"

namespace murel {
namespace {

using State = CursorLinkState;

struct CursorLinkCapabilities {
  std::string app_version;

  void describe(Fields& fields) {
    fields.computed("desktopVersion", kAppVersion);
    fields.computed("protocol", kLinkProtocol);
    fields.add("bundledAppVersion", app_version);
  }
};

// The plan of points is fixed.
struct SweepPlan {
  std::optional<bool> reserved;

  void describe(Fields& fields) {
    fields.record("SweepPlan");
    fields.add("reserved", reserved);
  }
};

struct SweepStartResult {
  std::string sweep_id;

  void describe(Fields& fields) { fields.add("sweepId", sweep_id); }
};

Result<bool> cursor_context(State& state, uint64_t epoch, uint32_t generation,
                            const std::string& topology_kind, int32_t display_id, double x,
                            double y, double width, double height) {
  return send_cursor_context(state.link,
                             {{epoch, generation, display_id}, topology_kind, x, y, width, height});
}

Result<SweepStartResult> start_sweep(State& state, const SweepPlan& /*plan*/) {
  return state.self_test.start_sweep().map(
      [](std::string id) { return SweepStartResult{std::move(id)}; });
}

void register_queries(CommandTable& commands) {
  commands.add("cursor_link_status", {"state"},
               [](State& state) { return state.link.record()->status(state.link.clock.now()); });
  commands.add("data_link_status", {"state"},
               [](State& state) { return state.link.record()->data_link_status(); });
  commands.add("cursor_link_device", {}, &State::peer_snapshot);
  commands.add("cursor_link_display_state", {"state"},
               [](State& state) { return state.link.record()->phone.display; });
  commands.add("cursor_link_rotation", {"state"},
               [](State& state) { return state.link.record()->phone.rotation; });
  commands.add_task("cursor_link_capabilities", {"state"}, [](State& state) {
    return CursorLinkCapabilities{bundled_app_version(state.link.folders)};
  });
}

void register_pairing(CommandTable& commands) {
  constexpr std::string_view kLane = "pairing";
  commands.add_in_lane(kLane, "cursor_link_start", {}, &State::start_pairing);
  commands.add("cursor_link_stop", {"state", "token"}, [](State& state, const std::string& token) {
    state.link.record()->pending_pairings.remove(token);
  });
  commands.add_in_lane(kLane, "cursor_link_trusted", {"state"}, [](State& state) {
    return std::optional<TrustedDeviceView>(state.link.trust.load());
  });
  commands.add_in_lane(kLane, "cursor_link_unpair", {"state"},
                       [](State& state) { return state.link.unpair(); });
}

void register_stream(CommandTable& commands) {
  constexpr std::string_view kLane = "cursor";
  const auto hide = [](State& state) { state.stream.stop_and_hide(); };
  commands.add_in_lane(
      kLane, "cursor_stream_start", {"state", "lanRateHz", "esp32RateHz"},
      [](State& state, uint32_t lan, uint32_t bridge) { state.stream.start(lan, bridge); });
  commands.add_in_lane(
      kLane, "cursor_rate_configure", {"state", "lanRateHz", "esp32RateHz"},
      [](State& state, uint32_t lan, uint32_t bridge) { state.stream.configure(lan, bridge); });
  commands.add_in_lane(kLane, "cursor_stream_stop", {"state"}, hide);
  commands.add_in_lane(kLane, "cursor_link_hide", {"state"}, hide);
  commands.add_in_lane(kLane, "cursor_stream_tap_flash", {"state"},
                       [](State& state) { state.stream.tap_flash(); });
  commands.add_in_lane(
      kLane, "cursor_link_send", {"state", "x", "y", "tapFlash"},
      [](State& state, uint16_t x, uint16_t y, bool flash) {
        state.stream.send_single({x, y}, flash ? CursorLook::flashing : CursorLook::visible);
      });
  commands.add_task(
      "cursor_link_cursor_context",
      {"state", "epoch", "generation", "topologyKind", "cursorDisplayId", "x", "y", "w", "h"},
      &cursor_context);
}

void register_raw_test(CommandTable& commands) {
  constexpr std::string_view kLane = "raw-test";
  commands.add_in_lane(kLane, "cursor_link_raw_test_begin", {"state", "options"},
                       [](State& state, const RawTestBeginOptions& options) {
                         return state.raw_test.begin(options);
                       });
  commands.add_in_lane(kLane, "cursor_link_raw_test_end", {"state"},
                       [](State& state) { return state.raw_test.end(); });
  commands.add_in_lane(kLane, "cursor_link_raw_test_tap", {"state", "xPct", "yPct"},
                       [](State& state, double x, double y) { return state.raw_test.tap(x, y); });
  commands.add_in_lane(
      kLane, "cursor_link_raw_test_set_orientation", {"state", "target"},
      [](State& state, const std::string& name) { return state.raw_test.set_orientation(name); });
  commands.add("cursor_link_raw_test_status", {"state"},
               [](State& state) { return state.raw_test.status(); });
  commands.add_in_lane(kLane, "cursor_link_raw_test_sweep", {"state", "plan"}, &start_sweep);
  commands.add(
      "cursor_link_raw_test_sweep_cancel", {"state", "sweepId"},
      [](State& state, const std::string& id) { return state.self_test.cancel_sweep(id); });
}

}  // namespace

void register_cursor_link_commands(CommandTable& commands) {
  register_queries(commands);
  register_pairing(commands);
  register_stream(commands);
  register_raw_test(commands);
}

}  // namespace murel
