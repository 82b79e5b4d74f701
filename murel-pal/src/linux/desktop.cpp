#include "pal/desktop.h"

#include "pal/process.h"

namespace murel {

OsResult<> open_with_default_program(const std::string& target) {
  // xdg-open may run as long as the program that it starts. The shell leaves it to init to reap.
  OsResult<Process> shell = Process::launch(
      "/bin/sh", {"-c", R"(command -v xdg-open && { xdg-open "$1" & })", "sh", target},
      Process::Launch::open);
  MUREL_TRY(shell);
  const OsResult<std::optional<int>> exit_code = shell->wait(deadline_after(5s));
  MUREL_TRY(exit_code);
  if (exit_code->value_or(0) != 0) {
    return fail(OsError{ENOENT});
  }
  return {};
}

OsResult<> reveal_in_file_manager(const Path& path) {
  return open_with_default_program(path.parent_path().native());
}

}  // namespace murel
