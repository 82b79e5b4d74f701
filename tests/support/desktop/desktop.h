// A private X11 desktop with a window manager, and the real `murel` on it, worked as a player
// would.
#pragma once

#include "tests/support/basics/running_program.h"
#include "tests/support/headless/installation.h"

namespace murel::test {

class Desktop {
 public:
  Desktop();

  // The value for DISPLAY.
  const std::string& display() const { return display_; }
  // Runs xdotool, and answers what it printed, trimmed.
  std::string xdotool(std::vector<std::string> arguments) const;
  // The X11 id of the application's visible window with this label.
  std::optional<std::string> find_window(std::string_view label) const;
  // Throws when none appears.
  std::string wait_for_window(std::string_view label) const;
  // Closes it as a player would, with alt+F4; throws when it stays.
  void close_window(std::string_view label) const;

  // Starts the installation's `murel` here.
  ProcessOptions command(const Installation& installation) const;

 private:
  RunningProgram server_;
  std::string display_;
  RunningProgram window_manager_;
};

}  // namespace murel::test
