// What the kernel test plays: a page's reports, one scenario each, and what two transports put on
// their wires for them when murel-headless sends them.
#pragma once

#include <string>
#include <vector>

#include "app/hid/hid_report.h"
#include "base/json.h"

namespace murel::test {

struct WireReport {
  HidReportKind kind = HidReportKind::touch;
  Bytes bytes;
};

struct Scenario {
  std::string name;
  // As the page sends them, with the contact count of the engine: the contacts still down.
  std::vector<WireReport> reports;
  // The session is stopped with these fingers still down.
  bool leaves_fingers_down = false;
  // Played into the engine instead, with this profile, as commands that make one report each;
  // among them the page's own reports may come.
  Json profile{};
  std::vector<std::pair<std::string, Json>> engine_commands{};
};

// Where a moving finger ends, to be seen during the hold that follows.
inline constexpr uint32_t kSwipeEnd = 19660;

std::vector<Scenario> scenarios();

// Per scenario, in order: what reached the bridge board on a pseudo-terminal, and what reached
// the phone in send-HID-event requests through libusb against umockdev. The accessory's wire also
// holds its other requests, as "request value index data".
std::vector<std::vector<WireReport>> over_bridge(const std::vector<Scenario>& scenarios);
std::vector<std::vector<std::string>> over_accessory(const std::vector<Scenario>& scenarios);

}  // namespace murel::test
