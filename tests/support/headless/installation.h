// A private installation of the application: its own programs, folders and ports, so that tests run
// side by side. When MUREL_TEST_WINDOWS_PROGRAMS names the Windows build's programs, those are
// installed and run under Wine (see scripts/with-wine); the test itself stays a Linux program.
#pragma once

#include "pal/process.h"
#include "tests/support/stand_in/stand_in.h"

namespace murel::test {

bool under_wine();

class Installation {
 public:
  Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;
  // Ends whatever still runs from it.
  ~Installation();

  // For the application's next start; none removes the variable.
  void set_env(const std::string& name, std::optional<std::string> value);
  // At a path below the executable's folder, such as "murel-driver-helper.exe".
  StandIn install_stand_in(const Path& relative) const;
  // How to start "murel" or "murel-headless".
  ProcessOptions command(const std::string& program) const;

  const TempFolder& root() const { return root_; }
  Path bin() const { return root_ / "bin"; }
  Path app_data() const { return root_.folders().app_data().value(); }
  Path local_app_data() const { return root_.folders().local_app_data().value(); }
  // What the daily log files hold.
  std::string log_file_text() const;
  // Under Wine: the console's Ctrl-C, to the program started from here, and not to the command
  // interpreter between.
  void interrupt_wine_program(const std::string& program) const;

 private:
  TempFolder root_;
  std::map<std::string, std::optional<std::string>> environment_;
};

// What the phone link logs once its socket is bound, before the address.
inline constexpr std::string_view kPhoneLinkListening = "cursor-link socket listening on";
// Where the phone link of the installation's latest run listens.
uint16_t phone_link_port(const Installation& installation);

// The folder with the programs under test.
Path programs_under_test();
// Between a path here and the text by which the application knows it ("Z:\tmp\x" under Wine).
std::string to_app_path(const Path& path);
Path from_app_path(std::string_view text);

}  // namespace murel::test
