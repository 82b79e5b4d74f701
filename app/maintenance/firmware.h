// Rewrites the bridge board's firmware with the outside flashing tool.
//
//   idle --flash--> preparing --the tool starts--> writing --it exits--> rebooting --> idle
//                   preparing --a file is missing, or the tool does not start--> idle
//
// From preparing on, all that could hold the board's port has let go of it; the serial link gets it
// back on every road to idle.
#pragma once

#include <atomic>

#include "app/commands/command_table.h"
#include "app/serial/serial_link.h"
#include "host/events.h"
#include "pal/folders.h"
#include "pal/process.h"

namespace murel {

class FirmwareState {
 public:
  // `stop_bridge_users` ends the HID session and the data route. A flash restarts neither.
  FirmwareState(Folders folders, EventSink& events, SerialLinkState& links,
                std::function<void()> stop_bridge_users)
      : folders_(std::move(folders)),
        events_(events),
        links_(links),
        stop_bridge_users_(std::move(stop_bridge_users)) {}

  // Any thread may ask. The device watcher keeps away from the port meanwhile.
  bool flashing() const { return flashing_; }

  // Returns once the tool runs; the rest is reported by events. One thread at a time.
  [[nodiscard]] Result<> flash(const std::string& port, std::optional<uint32_t> baud);

  const Folders& folders() const { return folders_; }

 private:
  Result<Process> start_tool(const std::string& port, std::optional<uint32_t> baud) const;
  void see_through(Process& tool);
  bool relay_until_exit(Process& tool);
  void take_bridge_back();

  const Folders folders_;
  EventSink& events_;
  SerialLinkState& links_;
  const std::function<void()> stop_bridge_users_;
  std::atomic<bool> flashing_ = false;
  Thread worker_;
};

void register_firmware_commands(CommandTable& commands);

}  // namespace murel
