// Child processes. A child inherits none of this process's handles, and outlives its Process unless
// it is killed. One thread waits; another may write the child's input meanwhile.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"

namespace murel {

struct ProcessOptions {
  // On Linux a bare name is looked for on PATH.
  Path program{};
  std::vector<std::string> arguments{};
  // Changes to the inherited environment; none removes a variable.
  std::map<std::string, std::optional<std::string>> environment{};
  // Otherwise the child's input is empty.
  bool pipe_input = false;
};

class Process {
 public:
  enum class Stream { output, error };
  using OutputHandler = std::function<void(Stream stream, std::string_view bytes)>;

  enum class Launch {
    open,            // as a double click would
    elevated,        // through the administrator prompt, in its own folder (on Linux, a plain run)
    elevated_hidden  // through that prompt, without a window
  };

  // Without a console window, with both outputs piped.
  [[nodiscard]] static OsResult<Process> spawn(const ProcessOptions& options);
  // Through the desktop's shell; its output goes nowhere.
  [[nodiscard]] static OsResult<Process> launch(const Path& program,
                                                const std::vector<std::string>& arguments,
                                                Launch how);

  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  ~Process();

  // Hands over the child's output as it comes, and answers its exit code (128 + n after signal n);
  // none when it still runs at the deadline or when the calling thread is asked to stop.
  [[nodiscard]] OsResult<std::optional<int>> wait(Instant deadline,
                                                  const OutputHandler& on_output = {});
  // Ends the child and waits until it is gone.
  void kill();
  // Asks the child to stop, as Ctrl-C in its terminal (`interrupt`) or a launcher (`terminate`)
  // does: SIGINT or SIGTERM on Linux. Not on Windows, where the events of the child's console come
  // only from a process that shares it. Returns at once. While another thread waits for the child,
  // but not after that wait has seen it end.
  enum class StopRequest { interrupt, terminate };
  [[nodiscard]] OsResult<> ask_to_stop(StopRequest request);

  [[nodiscard]] OsResult<> write_input(std::string_view bytes);
  void close_input();
  int64_t id() const;

 private:
  struct Child;
  explicit Process(std::unique_ptr<Child> child);

  std::unique_ptr<Child> child_;
};

// The error of Process::launch when the user declines the administrator prompt.
inline constexpr OsError kElevationDeclined{1223};

// One argument, quoted by the rules by which Windows programs split their command line.
std::string quote_windows_arg(std::string_view argument);

// This process's arguments, without the program's name.
std::vector<std::string> own_arguments();

// Call first in main: a closed pipe becomes an error, and no library loads from the working
// directory.
void prepare_process();

}  // namespace murel
