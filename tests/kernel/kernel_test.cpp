// A real kernel's HID core and touch driver, the ones that a phone takes an accessory's or the
// bridge's HID devices into, are given the report bytes that murel-headless sends over each
// transport, and every report must be shown by the kernel as soon as it is in.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <linux/input-event-codes.h>

#include <set>

#include "app/usb/hid_descriptors.h"
#include "base/text.h"
#include "tests/kernel/kernel_peer.h"
#include "tests/kernel/scenarios.h"
#include "tests/support/phone/touch_frames.h"

namespace murel::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using Position = std::pair<int32_t, int32_t>;

constexpr const char* kTouchScreen =
    "driver=hid-multitouch slots=10 x=0..32767 y=0..32767 direct=1";
constexpr const char* kGeneric = "driver=hid-generic";

int id_of(HidReportKind kind) { return static_cast<int>(kind); }

std::string line(std::string_view verb, int device, ByteView bytes) {
  return fmt::format("{} {} {}\n", verb, device, to_hex(bytes));
}

// The touch reports again, with the count of contacts still down in byte 10, as they were sent
// before: the kernel should then hold frames back, or this test could not see the fault.
std::vector<WireReport> with_contacts_down(const std::vector<WireReport>& wire) {
  std::vector<WireReport> old;
  std::set<uint8_t> down;
  for (WireReport report : wire) {
    if (report.kind == HidReportKind::touch) {
      (report.bytes[0] & 1) != 0 ? (void)down.insert(report.bytes[1])
                                 : (void)down.erase(report.bytes[1]);
      report.bytes[10] = static_cast<uint8_t>(down.size());
      old.push_back(report);
    }
  }
  return old;
}

std::string script_of(const std::vector<Scenario>& scenarios,
                      const std::vector<std::vector<WireReport>>& bridge,
                      const std::vector<std::vector<std::string>>& accessory) {
  // The bridge is itself the phone's USB input device, with the same descriptors.
  std::string script = "scenario bridge\n";
  script += line("create", id_of(HidReportKind::keyboard), kKeyboardDescriptor);
  script += line("create", id_of(HidReportKind::mouse), kMouseDescriptor);
  script += line("create", id_of(HidReportKind::touch), kTouchDescriptor);
  const auto add = [&](std::string_view prefix, const std::string& name,
                       const std::vector<WireReport>& wire) {
    script += fmt::format("scenario {}/{}\n", prefix, name);
    for (const WireReport& report : wire) {
      script += line("input", id_of(report.kind), report.bytes);
    }
  };
  for (size_t i = 0; i < scenarios.size(); ++i) {
    add("bridge", scenarios[i].name, bridge[i]);
  }
  for (size_t i = 0; i < scenarios.size(); ++i) {
    add("before", scenarios[i].name, with_contacts_down(bridge[i]));
  }
  script += "scenario bridge-removed\ndestroy 1\ndestroy 2\ndestroy 3\n";

  // The accessory's requests as the phone's accessory service turns them into HID devices.
  for (size_t i = 0; i < scenarios.size(); ++i) {
    script += fmt::format("scenario accessory/{}\n", scenarios[i].name);
    for (const std::string& request : accessory[i]) {
      const std::vector<std::string_view> words = split(request, ' ');
      if (words[0] == "56") {
        script += fmt::format("create {} {}\n", words[1], words[3]);
      } else if (words[0] == "57") {
        script += fmt::format("input {} {}\n", words[1], words[3]);
      } else if (words[0] == "55") {
        script += fmt::format("destroy {}\n", words[1]);
      }
    }
  }
  return script;
}

// The kernel's contacts as an input layer sees them: whole frames only.
class Contacts {
 public:
  // Answers whether a frame ended.
  bool apply(const InputEvent& event) {
    if (event.type == EV_SYN && event.code == SYN_REPORT) {
      shown_ = slots_;
      return true;
    }
    if (event.type != EV_ABS) {
      return false;
    }
    if (event.code == ABS_MT_SLOT) {
      slot_ = event.value;
    } else if (event.code == ABS_MT_TRACKING_ID) {
      slots_.at(slot_).down = event.value >= 0;
    } else if (event.code == ABS_MT_POSITION_X) {
      slots_.at(slot_).at.first = event.value;
    } else if (event.code == ABS_MT_POSITION_Y) {
      slots_.at(slot_).at.second = event.value;
    }
    return false;
  }

  std::vector<Position> shown() const {
    std::vector<Position> positions;
    for (const Slot& slot : shown_) {
      if (slot.down) {
        positions.push_back(slot.at);
      }
    }
    std::ranges::sort(positions);
    return positions;
  }

 private:
  struct Slot {
    bool down = false;
    Position at{};
  };
  std::array<Slot, kMaxContacts> slots_{};
  std::array<Slot, kMaxContacts> shown_{};
  int32_t slot_ = 0;
};

// A touch device's state, which carries on from one scenario to the next while it exists.
struct TouchDevice {
  Contacts contacts;
  // What the benchmark's model of the driver expects.
  TouchFrames frames;
  // Where the reports so far have put each contact.
  std::map<uint8_t, Position> sent;
  // Whether the kernel shows less than that.
  bool behind = false;

  std::vector<Position> expected() const {
    std::vector<Position> positions;
    for (const auto& [id, position] : sent) {
      positions.push_back(position);
    }
    std::ranges::sort(positions);
    return positions;
  }
};

struct TouchOutcome {
  size_t reports = 0;
  size_t shown_at_once = 0;
  size_t frames_as_modelled = 0;
  // Reports whose byte 10 says whether any contact is down once they are in, whoever sent it.
  size_t counted_as_down = 0;
  bool end_point_shown = false;
  std::vector<Position> left_down;
};

// Whether the kernel shows, as soon as each touch report is in, every contact that is down.
// A report is shown at once when, once it is in, the kernel shows every contact as the reports so
// far have put it. The kernel hands on a frame only when something in it changed, so a report
// that changes nothing is shown at once if nothing was held back before it.
TouchOutcome replay_touches(const ReplayedScenario& scenario, TouchDevice& device) {
  TouchOutcome outcome;
  for (const ReplayedReport& report : scenario.reports) {
    if (report.device != id_of(HidReportKind::touch)) {
      continue;
    }
    const HidReport touch = HidReport::from(HidReportKind::touch, report.bytes).value();
    const Position at{read_le<uint32_t>(report.bytes, 2), read_le<uint32_t>(report.bytes, 6)};
    const std::vector<Position> before = device.expected();
    touch.touching() ? (void)device.sent.insert_or_assign(touch.contact_id(), at)
                     : (void)device.sent.erase(touch.contact_id());
    const std::vector<Position> expected = device.expected();
    const bool unshown = device.behind || expected != before;

    bool frame = false;
    for (const InputEvent& event : report.events) {
      frame = device.contacts.apply(event) || frame;
    }
    device.behind = frame ? device.contacts.shown() != expected : unshown;
    const bool modelled = device.frames.take(touch.contact_count()) && unshown;
    ++outcome.reports;
    outcome.frames_as_modelled += modelled == frame ? 1 : 0;
    outcome.counted_as_down += touch.contact_count() == (device.sent.empty() ? 0 : 1) ? 1 : 0;
    outcome.shown_at_once += device.behind ? 0 : 1;
    if (touch.touching() && at == Position{kSwipeEnd, kSwipeEnd} && !device.behind) {
      outcome.end_point_shown = true;
    }
  }
  outcome.left_down = device.contacts.shown();
  return outcome;
}

int key_code(uint8_t usage) {
  static const std::map<uint8_t, int> kCodes{
      {0x04, KEY_A}, {0x05, KEY_B}, {0x28, KEY_ENTER}, {0x52, KEY_UP}, {0x65, KEY_COMPOSE}};
  const auto code = kCodes.find(usage);
  return code != kCodes.end() ? code->second : -1;
}

// Each keyboard report leaves the kernel's keys as it says, and each mouse report moves, scrolls
// and presses as it says.
void check_keys_and_mouse(const ReplayedScenario& scenario) {
  static constexpr std::array<int, 8> kModifiers{KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_LEFTALT,
                                                 KEY_LEFTMETA, KEY_RIGHTCTRL, KEY_RIGHTSHIFT,
                                                 KEY_RIGHTALT, KEY_RIGHTMETA};
  static constexpr std::array<int, 5> kButtons{BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE,
                                               BTN_EXTRA};
  std::set<int> pressed;
  int64_t moved_x = 0;
  for (const ReplayedReport& report : scenario.reports) {
    SCOPED_TRACE(to_hex(report.bytes));
    std::map<int, int> motion;
    for (const InputEvent& event : report.events) {
      if (event.type == EV_KEY) {
        event.value != 0 ? (void)pressed.insert(event.code) : (void)pressed.erase(event.code);
      } else if (event.type == EV_REL && event.code != REL_WHEEL_HI_RES &&
                 event.code != REL_HWHEEL_HI_RES) {
        motion[event.code] += event.value;
      }
    }
    std::set<int> expected;
    std::map<int, int> expected_motion;
    if (report.device == id_of(HidReportKind::keyboard)) {
      for (size_t bit = 0; bit < kModifiers.size(); ++bit) {
        if ((report.bytes[0] >> bit & 1) != 0) {
          expected.insert(kModifiers[bit]);
        }
      }
      for (size_t i = 2; i < 8; ++i) {
        if (key_code(report.bytes[i]) >= 0) {
          expected.insert(key_code(report.bytes[i]));
        }
      }
    } else if (report.device == id_of(HidReportKind::mouse)) {
      for (size_t bit = 0; bit < kButtons.size(); ++bit) {
        if ((report.bytes[0] >> bit & 1) != 0) {
          expected.insert(kButtons[bit]);
        }
      }
      for (const auto& [index, code] :
           {std::pair{1, REL_X}, {2, REL_Y}, {3, REL_WHEEL}, {4, REL_HWHEEL}}) {
        if (const int value = int{read_le<int8_t>(report.bytes, index)}; value != 0) {
          expected_motion[code] = value;
        }
      }
      EXPECT_NE(report.bytes[1], 0x80) << "-128 is outside the mouse's range";
      moved_x += int64_t{read_le<int8_t>(report.bytes, 1)};
    }
    EXPECT_EQ(pressed, expected);
    EXPECT_EQ(motion, expected_motion);
  }
  EXPECT_EQ(moved_x, -128 + 5);
  EXPECT_THAT(pressed, IsEmpty());
}

// Answers how the touches went.
TouchOutcome check(const std::string& name, const Scenario& scenario,
                   const ReplayedScenario& replayed, TouchDevice& device) {
  SCOPED_TRACE(name);
  EXPECT_THAT(replayed.errors, IsEmpty());
  if (scenario.name == "keys-and-mouse") {
    check_keys_and_mouse(replayed);
    return {};
  }
  const TouchOutcome touches = replay_touches(replayed, device);
  EXPECT_GT(touches.reports, 0U);
  EXPECT_EQ(touches.shown_at_once, touches.reports);
  EXPECT_EQ(touches.frames_as_modelled, touches.reports);
  EXPECT_EQ(touches.counted_as_down, touches.reports);
  if (scenario.name.starts_with("moving")) {
    EXPECT_TRUE(touches.end_point_shown);
  }
  if (scenario.leaves_fingers_down && name.starts_with("accessory")) {
    // The phone lets go of what a device held when the device goes.
    EXPECT_THAT(replayed.destroyed, Contains(id_of(HidReportKind::touch)));
  } else {
    EXPECT_THAT(touches.left_down, IsEmpty());
  }
  return touches;
}

TEST(Kernel, ShowsEveryReportOfBothTransportsAsSoonAsItIsIn) {
  if (const std::optional<std::string> missing = KernelPeer::unavailable()) {
    if (std::getenv("CI") != nullptr && std::string_view(std::getenv("CI")) == "true") {
      FAIL() << "the kernel cannot be reached in CI: " << *missing;
    }
    GTEST_SKIP() << "no kernel to test against: " << *missing;
  }
  const std::vector<Scenario> played = scenarios();
  const auto bridge = over_bridge(played);
  const auto accessory = over_accessory(played);
  const auto replayed = KernelPeer::replay(script_of(played, bridge, accessory));
  std::cout << "kernel " << KernelPeer::version() << "\n";

  const auto devices =
      ElementsAre(std::pair{1, kGeneric}, std::pair{2, kGeneric}, std::pair{3, kTouchScreen});
  // The bridge's devices stay on the phone's bus from one session to the next.
  EXPECT_THAT(replayed.at("bridge").devices, devices);
  TouchDevice on_bridge;
  std::map<std::string, TouchOutcome> over_bridge;
  for (const Scenario& scenario : played) {
    const std::string name = "bridge/" + scenario.name;
    over_bridge[scenario.name] = check(name, scenario, replayed.at(name), on_bridge);
  }
  // An accessory's are registered for each session.
  for (const Scenario& scenario : played) {
    const std::string name = "accessory/" + scenario.name;
    TouchDevice on_accessory;
    check(name, scenario, replayed.at(name), on_accessory);
    EXPECT_THAT(replayed.at(name).devices, devices) << name;
  }

  // The same touches as they were sent before, replayed on the bridge's devices after the rest.
  for (const Scenario& scenario : played) {
    if (scenario.name == "keys-and-mouse") {
      continue;
    }
    const TouchOutcome& now = over_bridge[scenario.name];
    const TouchOutcome before = replay_touches(replayed.at("before/" + scenario.name), on_bridge);
    std::cout << fmt::format("{}: {} of {} shown at once; with the contacts down in byte 10, {}\n",
                             scenario.name, now.shown_at_once, now.reports, before.shown_at_once);
    if (scenario.name.starts_with("moving")) {
      EXPECT_LT(before.shown_at_once, before.reports) << "the kernel reads the count otherwise";
    }
    EXPECT_EQ(before.frames_as_modelled, before.reports) << scenario.name;
  }
}

}  // namespace
}  // namespace murel::test
