#include "tests/kernel/scenarios.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "base/text.h"
#include "tests/support/board/bridge_board.h"
#include "tests/support/engine_player/profiles.h"
#include "tests/support/headless/emulated_usb.h"

namespace murel::test {
namespace {

// Each finger rests at a place of its own, so that the kernel's slots can be told apart.
BoardTouch at_rest(uint8_t id, bool down, uint8_t count) {
  return {down, id, 2000U + 3000U * id, 30000U - 2500U * id, count};
}

class Script {
 public:
  explicit Script(std::string name) { scenario_.name = std::move(name); }

  Script& touch(const BoardTouch& touch) { return add(HidReportKind::touch, touch.report()); }
  Script& key(Bytes report) { return add(HidReportKind::keyboard, std::move(report)); }
  Script& mouse(Bytes report) { return add(HidReportKind::mouse, std::move(report)); }
  Script& press(uint8_t id) { return touch(at_rest(id, true, ++down_)); }
  Script& lift(uint8_t id) { return touch(at_rest(id, false, --down_)); }
  // From a place of its own to the swipe's end, in twelve steps.
  Script& swipe(uint8_t id) {
    constexpr uint32_t kStart = 4000;
    touch({true, id, kStart, kStart, ++down_});
    for (uint32_t step = 1; step <= 12; ++step) {
      const uint32_t at = kStart + (kSwipeEnd - kStart) * step / 12;
      touch({true, id, at, at, down_});
    }
    return touch({false, id, kSwipeEnd, kSwipeEnd, --down_});
  }
  Scenario stopped_with_fingers_down() {
    scenario_.leaves_fingers_down = true;
    return scenario_;
  }
  operator Scenario() const { return scenario_; }  // NOLINT(google-explicit-constructor)

 private:
  Script& add(HidReportKind kind, Bytes report) {
    scenario_.reports.push_back({kind, std::move(report)});
    return *this;
  }

  Scenario scenario_;
  uint8_t down_ = 0;
};

Scenario moving_while_held(uint8_t held) {
  Script script(fmt::format("moving-with-{}-held", held));
  for (uint8_t id = 0; id < held; ++id) {
    script.press(id);
  }
  script.swipe(held);
  for (uint8_t id = 0; id < held; ++id) {
    script.lift(id);
  }
  return script;
}

Scenario ten_fingers(std::string name, bool last_lifted_first) {
  Script script(std::move(name));
  for (uint8_t id = 0; id < kMaxContacts; ++id) {
    script.press(id);
  }
  for (uint8_t i = 0; i < kMaxContacts; ++i) {
    script.lift(last_lifted_first ? kMaxContacts - 1 - i : i);
  }
  return script;
}

Json report_payload(const WireReport& report) {
  return Json::object({{"report", to_json(report.bytes)}});
}

std::string command_of(HidReportKind kind) {
  switch (kind) {
    case HidReportKind::keyboard: return "hid_send_key";
    case HidReportKind::mouse: return "hid_send_mouse";
    default: return "hid_send_touch";
  }
}

uint64_t reports_sent(HeadlessApp& app) {
  const Json egress = app.ok("esp32_serial_diagnostics")["egress"];
  uint64_t total = 0;
  for (const char* kind : {"touchMoveTotal", "touchEdgeTotal", "mouseTotal", "keyboardTotal"}) {
    total += egress[kind].as_u64().value_or(0);
  }
  return total;
}

// What the worker makes of one report: a mouse step beyond the range goes in two.
uint64_t sends_of(const WireReport& report) {
  const bool beyond = report.kind == HidReportKind::mouse &&
                      std::ranges::any_of(std::span(report.bytes).subspan(1),
                                          [](uint8_t value) { return value == 0x80; });
  return beyond ? 2 : 1;
}

// One report after the other, as a player's moves come, so that the worker merges none: the
// kernel is to see every move. Answers how many reports the worker sent.
uint64_t play(HeadlessApp& app, const Scenario& scenario) {
  const uint64_t before = reports_sent(app);
  uint64_t expected = before;
  const auto sent = [&](uint64_t reports) {
    expected += reports;
    if (!eventually([&] { return reports_sent(app) >= expected; })) {
      throw std::runtime_error("a report of " + scenario.name + " was not sent");
    }
  };
  for (const WireReport& report : scenario.reports) {
    app.ok(command_of(report.kind), report_payload(report));
    sent(sends_of(report));
  }
  if (!scenario.engine_commands.empty()) {
    app.ok("runtime_engine_start");
    app.ok("runtime_engine_load", Json::object({{"payload", scenario.profile}}));
    app.ok("runtime_engine_set_orientation", Json::object({{"orientation", "portrait"}}));
    for (const auto& [command, payload] : scenario.engine_commands) {
      app.ok(command, payload);
      sent(1);
    }
    app.ok("runtime_engine_stop");
  }
  return reports_sent(app) - before;
}

// What the stop lifts: the contacts that the scenario leaves down.
size_t left_down(const Scenario& scenario) {
  std::set<uint8_t> down;
  for (const WireReport& sent : scenario.reports) {
    const HidReport report = HidReport::from(sent.kind, sent.bytes).value();
    if (sent.kind == HidReportKind::touch) {
      report.touching() ? (void)down.insert(report.contact_id())
                        : (void)down.erase(report.contact_id());
    }
  }
  return down.size();
}

// Played into the engine, whose one key holds the pad's finger.
class EngineScript {
 public:
  explicit EngineScript(std::string name) {
    scenario_.name = std::move(name);
    scenario_.profile =
        profile_of("{'mappingType':'Tap','shortcut':['KEYCODE_W'],'position':[20,70]}");
  }

  EngineScript& key(bool down) {
    return add("runtime_engine_key",
               Json::object({{"keyName", "KEYCODE_W"}, {"source", "keyboard"}, {"down", down}}));
  }
  EngineScript& cursor(const char* kind, double x) {
    return add("runtime_engine_cursor_tap", Json::object({{"kind", kind}, {"x", x}, {"y", 40.0}}));
  }
  // A finger of the page's own, which the page counts alone.
  EngineScript& page(bool down) {
    return add("hid_send_touch",
               report_payload(
                   {HidReportKind::touch, at_rest(5, down, static_cast<uint8_t>(down)).report()}));
  }
  operator Scenario() const { return scenario_; }  // NOLINT(google-explicit-constructor)

 private:
  EngineScript& add(std::string command, Json payload) {
    scenario_.engine_commands.emplace_back(std::move(command), std::move(payload));
    return *this;
  }

  Scenario scenario_;
};

// A key holds the pad's finger while the cursor's finger swipes, as in aiming with a movement key
// down.
Scenario through_the_engine() {
  EngineScript script("cursor-moving-with-a-key-held");
  script.key(true).cursor("down", 30);
  for (int step = 1; step <= 12; ++step) {
    script.cursor("move", 30 + 2.5 * step);
  }
  return script.cursor("up", 60).key(false);
}

// The engine and the page each count only their own finger: each lifts its finger while the
// other's is down, which the phone must still be told of.
Scenario two_senders() {
  return EngineScript("engine-and-page-holding-in-turn")
      .key(true)
      .page(true)
      .page(false)
      .key(false)
      .page(true)
      .key(true)
      .key(false)
      .page(false);
}

}  // namespace

std::vector<Scenario> scenarios() {
  const Bytes none(8, 0);
  return {
      Script("tap-and-swipe").press(0).lift(0).swipe(0),
      ten_fingers("ten-fingers-lifted-in-order", false),
      ten_fingers("ten-fingers-lifted-in-reverse", true),
      moving_while_held(1),
      moving_while_held(2),
      moving_while_held(9),
      Script("stopped-with-fingers-down").press(0).press(1).press(2).stopped_with_fingers_down(),
      through_the_engine(),
      two_senders(),
      Script("keys-and-mouse")
          // -128 is outside the descriptor's range, so it goes as -127 and -1.
          .mouse({0, 0x80, 0, 0, 0})
          .mouse({1, 0, 0, 0, 0})
          .mouse({1, 5, 0xFB, 0, 0})
          .mouse({0, 0, 0, 1, 0})
          .mouse({2, 0, 0, 0xFF, 0})
          .mouse({0x1C, 0, 0, 0, 1})
          .mouse({0, 0, 0, 0, 0})
          .key({0x02, 0, 0x04, 0, 0, 0, 0, 0})
          .key({0, 0, 0x04, 0x05, 0, 0, 0, 0})
          .key({0x80, 0, 0x28, 0x52, 0x65, 0, 0, 0})
          // Power, F13, F24 and Volume Up lie beyond the keyboard's last usage, 0x65.
          .key({0, 0, 0x66, 0x68, 0x73, 0x80, 0, 0})
          .key(none),
  };
}

std::vector<std::vector<WireReport>> over_bridge(const std::vector<Scenario>& scenarios) {
  const Installation installation;
  BridgeBoard board;
  HeadlessApp app(installation);
  std::vector<std::vector<WireReport>> wires;
  size_t seen = 0;
  for (const Scenario& scenario : scenarios) {
    board.start_session(app);
    size_t count = play(app, scenario) + left_down(scenario);
    std::vector<BoardReport> reports;
    if (!scenario.engine_commands.empty()) {
      // A press or lift of the cursor's finger can send the held finger again, so the engine's
      // commands are no count of its reports, and its last lift may still be on its way. Its
      // scenario ends with nothing touching: wait for the board to be told so, before the stop.
      const auto all_lifted = [&] {
        reports = board.reports();
        const auto touch = std::find_if(reports.rbegin(), reports.rend(), [](const auto& report) {
          return report.kind == static_cast<uint8_t>(HidReportKind::touch);
        });
        return touch != reports.rend() &&
               touch.base() - reports.begin() > static_cast<std::ptrdiff_t>(seen) &&
               touch->bytes.at(10) == 0;
      };
      if (!eventually(all_lifted)) {
        throw std::runtime_error("the board was never told that " + scenario.name + " lifted all");
      }
      count = std::max(count, reports.size() - seen);
    }
    app.ok("hid_session_stop");
    if (!eventually([&] { return (reports = board.reports()).size() >= seen + count; })) {
      throw std::runtime_error("the board did not get all of " + scenario.name);
    }
    std::vector<WireReport>& wire = wires.emplace_back();
    for (size_t i = std::exchange(seen, seen + count); i < seen; ++i) {
      wire.push_back({static_cast<HidReportKind>(reports[i].kind), reports[i].bytes});
    }
  }
  return wires;
}

std::vector<std::vector<std::string>> over_accessory(const std::vector<Scenario>& scenarios) {
  Installation installation;
  EmulatedUsb usb(installation);
  {
    HeadlessApp app(installation);
    const Json phone = app.events().next("murel://device").payload;
    const Json accessory =
        app.ok("activate_aoa",
               Json::object(
                   {{"args", Json::array({phone["primaryPlatformId"], whole_millis(kPatience)})}}));
    const std::string start =
        fmt::format(R"({{"deviceSelector":"{}","devices":["keyboard","mouse","touch"]}})",
                    accessory["platform_id"].text());
    for (const Scenario& scenario : scenarios) {
      app.ok("hid_session_start", args(start));
      (void)play(app, scenario);
      app.ok("hid_session_stop");
    }
    if (app.exit() != 0) {
      throw std::runtime_error("murel-headless did not exit well: " + app.log());
    }
  }
  // Each session begins by registering the keyboard.
  std::vector<std::vector<std::string>> wires;
  for (const std::string& request : usb.finish()) {
    if (request.starts_with("54 1 ")) {
      wires.emplace_back();
    }
    if (!wires.empty()) {
      wires.back().push_back(request);
    }
  }
  if (wires.size() != scenarios.size()) {
    throw std::runtime_error(fmt::format("{} sessions reached the phone", wires.size()));
  }
  return wires;
}

}  // namespace murel::test
