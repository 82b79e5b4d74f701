#include "tests/support/headless/installation.h"

#include <algorithm>
#include <csignal>
#include <regex>

#include "base/environment.h"
#include "base/numbers.h"

namespace murel::test {
namespace {

constexpr const char* kWindowsPrograms = "MUREL_TEST_WINDOWS_PROGRAMS";

// A test kills the `wine` process that it started, but under Wine the Windows programs that it
// started run on, as on Windows: the program itself, and the command interpreter between them.
// Left alone they would run beside every later test, until Wine itself ends. Each names the
// installation's folder on its command line, which Wine shows as the process's own.
void signal_wine_programs_in(const Path& root, int signal, std::string_view program = "") {
  const std::string folder = to_app_path(root) + '\\';
  std::error_code unlisted;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", unlisted)) {
    const std::optional<pid_t> id = parse_integer<pid_t>(path_text(entry.path().filename()));
    const std::string command = read_file(entry.path() / "cmdline").value_or("");
    if (id && command.find(folder) != std::string::npos &&
        command.find(program) != std::string::npos) {
      ::kill(*id, signal);
    }
  }
}

}  // namespace

bool under_wine() { return env_path(kWindowsPrograms).has_value(); }

Path programs_under_test() { return env_path(kWindowsPrograms).value_or(program_folder()); }

std::string to_app_path(const Path& path) {
  std::string text = path_text(path);
  if (under_wine()) {
    std::ranges::replace(text, '/', '\\');
    text.insert(0, "Z:");
  }
  return text;
}

Path from_app_path(std::string_view text) {
  std::string path(text);
  if (under_wine() && path.starts_with("Z:")) {
    std::ranges::replace(path.erase(0, 2), '\\', '/');
  }
  return path;
}

Installation::Installation() {
  const Folders folders = root_.folders();
  must(create_folders(bin()));
  environment_ = {
      {"APPDATA", to_app_path(folders.roaming_root.value())},
      {"LOCALAPPDATA", to_app_path(folders.local_root.value())},
      {"ProgramData", to_app_path(folders.program_data.value())},
      {"TEMP", to_app_path(folders.temp)},
      {"NO_COLOR", "1"},
      {"MUREL_LAN_PORT", "0"},
      {"MUREL_CURSOR_PORT", "0"},
      // Nothing listens there: no test reaches a real service, or the developer's own key ring.
      {"MUREL_API_BASE_URL", "http://127.0.0.1:9/api/v1"},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
  };
}

Installation::~Installation() {
  if (under_wine()) {
    signal_wine_programs_in(root_.path(), SIGKILL);
  }
}

void Installation::interrupt_wine_program(const std::string& program) const {
  // Wine tells a console program of SIGINT as of the console's Ctrl-C.
  signal_wine_programs_in(root_.path(), SIGINT, program + ".exe");
}

void Installation::set_env(const std::string& name, std::optional<std::string> value) {
  environment_[name] = std::move(value);
}

StandIn Installation::install_stand_in(const Path& relative) const {
  return StandIn(bin() / relative, programs_under_test());
}

ProcessOptions Installation::command(const std::string& program) const {
  const std::string name = under_wine() ? program + ".exe" : program;
  const Path installed = bin() / name;
  // Not a symbolic link: the application looks for its files beside its real path.
  std::error_code not_linked;
  std::filesystem::create_hard_link(programs_under_test() / name, installed, not_linked);
  if (!path_exists(installed)) {
    std::filesystem::copy_file(programs_under_test() / name, installed);
  }
  if (!under_wine()) {
    return {.program = installed, .environment = environment_};
  }
  // Wine overwrites the folder variables that it is started with, so they are set inside it.
  std::string script = "@echo off\r\n";
  for (const auto& [variable, value] : environment_) {
    script += fmt::format("set \"{}={}\"\r\n", variable, value.value_or(""));
  }
  script += fmt::format("\"{}\"\r\nexit %errorlevel%\r\n", to_app_path(installed));
  return {.program = "wine",
          .arguments = {"cmd", "/c", to_app_path(root_.write("start.bat", script))}};
}

std::string Installation::log_file_text() const {
  std::string text;
  for (const FileInfo& file : list_files(app_data() / "logs")) {
    text += must(read_file(file.path));
  }
  return text;
}

uint16_t phone_link_port(const Installation& installation) {
  const std::string log = installation.log_file_text();
  const std::regex listening(std::string(kPhoneLinkListening) + " [0-9.]+:([0-9]+)");
  std::optional<uint16_t> port;
  for (auto found = std::sregex_iterator(log.begin(), log.end(), listening);
       found != std::sregex_iterator(); ++found) {
    port = parse_integer<uint16_t>((*found)[1].str()).value();
  }
  if (!port) {
    throw std::runtime_error("the phone link did not say where it listens");
  }
  return *port;
}

}  // namespace murel::test
