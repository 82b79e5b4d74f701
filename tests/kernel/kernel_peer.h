// A Linux kernel in a virtual machine, as the peer that a phone's touch driver is: it boots once,
// creates HID devices through /dev/uhid, replays a script of reports and prints the input events
// that its drivers made of each (see replay.c). Runs only on Linux, with qemu and a kernel image.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace murel::test {

struct InputEvent {
  uint16_t type = 0;
  uint16_t code = 0;
  int32_t value = 0;
};

// One report handed to the kernel, with the events that it gave at once.
struct ReplayedReport {
  int device = 0;
  Bytes bytes;
  std::vector<InputEvent> events;
};

// What the kernel did during one scenario of the script.
struct ReplayedScenario {
  // "device ID ..." lines: which driver took each device, with the touch screen's axes.
  std::map<int, std::string> devices;
  std::vector<ReplayedReport> reports;
  std::vector<int> destroyed;
  std::vector<std::string> errors;
};

class KernelPeer {
 public:
  // Whatever of this is missing, with why; none when the peer can run.
  static std::optional<std::string> unavailable();
  // As "6.1.0-59-amd64".
  static std::string version();

  // Boots the machine once for the whole script. Throws when the kernel was not reached.
  static std::map<std::string, ReplayedScenario> replay(const std::string& script);
};

}  // namespace murel::test
