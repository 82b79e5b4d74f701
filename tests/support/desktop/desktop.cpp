#include "tests/support/desktop/desktop.h"

#include "base/text.h"

namespace murel::test {
namespace {

// The server picks a free display, and prints its number when it is ready.
std::string announced_display(const RunningProgram& server) {
  if (!eventually([&] { return server.output().ends_with('\n'); })) {
    throw std::runtime_error("Xvfb did not start: " + server.errors());
  }
  return fmt::format(":{}", trim(server.output()));
}

}  // namespace

Desktop::Desktop()
    : server_({.program = "Xvfb",
               .arguments = {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                             "-terminate"}}),
      display_(announced_display(server_)),
      window_manager_({.program = "openbox",
                       .arguments = {"--startup", "echo ready"},
                       .environment = {{"DISPLAY", display_}}}) {
  if (!eventually([&] { return contains(window_manager_.output(), "ready"); })) {
    throw std::runtime_error("openbox did not start: " + window_manager_.errors());
  }
}

std::string Desktop::xdotool(std::vector<std::string> arguments) const {
  RunningProgram tool({.program = "xdotool",
                       .arguments = std::move(arguments),
                       .environment = {{"DISPLAY", display_}}});
  tool.wait();
  return std::string(trim(tool.output()));
}

std::optional<std::string> Desktop::find_window(std::string_view label) const {
  std::string id = xdotool(
      {"search", "--onlyvisible", "--limit", "1", "--classname", fmt::format("^{}$", label)});
  return id.empty() ? std::nullopt : std::optional(std::move(id));
}

std::string Desktop::wait_for_window(std::string_view label) const {
  std::optional<std::string> id;
  if (!eventually([&] { return (id = find_window(label)).has_value(); })) {
    throw std::runtime_error(fmt::format("the window {} did not appear", label));
  }
  return *id;
}

void Desktop::close_window(std::string_view label) const {
  xdotool({"windowactivate", "--sync", wait_for_window(label)});
  // The window manager drops a press that comes while it is still taking a new window in, and
  // gives no sign of when it is done: the player presses again.
  const bool closed = eventually([&] {
    xdotool({"key", "alt+F4"});
    return eventually([&] { return !find_window(label); }, 2s);
  });
  if (!closed) {
    throw std::runtime_error(fmt::format("the window {} did not close", label));
  }
}

ProcessOptions Desktop::command(const Installation& installation) const {
  ProcessOptions options = installation.command("murel");
  options.environment["DISPLAY"] = display_;
  options.environment["NO_AT_BRIDGE"] = "1";
  return options;
}

}  // namespace murel::test
