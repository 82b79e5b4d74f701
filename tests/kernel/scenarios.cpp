#include "tests/kernel/scenarios.h"

#include <algorithm>
#include <stdexcept>

#include "base/text.h"
#include "tests/support/board/bridge_board.h"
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
// kernel is to see every move.
void send_all(HeadlessApp& app, const Scenario& scenario) {
  uint64_t expected = reports_sent(app);
  for (const WireReport& report : scenario.reports) {
    app.ok(command_of(report.kind), report_payload(report));
    expected += sends_of(report);
    if (!eventually([&] { return reports_sent(app) >= expected; })) {
      throw std::runtime_error("a report of " + scenario.name + " was not sent");
    }
  }
}

HidReport report_of(const WireReport& report) {
  return HidReport::from(report.kind, report.bytes).value();
}

WireReport as_sent(const HidReport& report) {
  const ByteView bytes = report.as_sent().bytes();
  return {report.kind(), Bytes(bytes.begin(), bytes.end())};
}

// The scenario's last report on the wire: the last lift of the stop, or the last one sent.
WireReport last_on_wire(const Scenario& scenario) {
  if (!scenario.leaves_fingers_down) {
    return as_sent(report_of(scenario.reports.back()));
  }
  std::map<uint8_t, HidReport> down;
  for (const WireReport& sent : scenario.reports) {
    const HidReport report = report_of(sent);
    if (report.touching()) {
      down.insert_or_assign(report.contact_id(), report);
    } else {
      down.erase(report.contact_id());
    }
  }
  return as_sent(down.rbegin()->second.lifted(0));
}

}  // namespace

std::vector<Scenario> scenarios() {
  const Bytes none(8, 0);
  return {
      Script("tap-and-swipe").press(0).lift(0).swipe(0),
      ten_fingers("ten-fingers-lifted-first-first", false),
      ten_fingers("ten-fingers-lifted-last-first", true),
      moving_while_held(1),
      moving_while_held(2),
      moving_while_held(9),
      Script("stopped-with-fingers-down").press(0).press(1).press(2).stopped_with_fingers_down(),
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
    send_all(app, scenario);
    app.ok("hid_session_stop");
    const WireReport last = last_on_wire(scenario);
    std::vector<BoardReport> reports;
    if (!eventually([&] {
          reports = board.reports();
          return reports.size() > seen && reports.back().kind == static_cast<uint8_t>(last.kind) &&
                 reports.back().bytes == last.bytes;
        })) {
      throw std::runtime_error("the board did not get the end of " + scenario.name);
    }
    std::vector<WireReport>& wire = wires.emplace_back();
    for (size_t i = std::exchange(seen, reports.size()); i < reports.size(); ++i) {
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
      send_all(app, scenario);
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
