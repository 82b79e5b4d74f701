// Stops that the program is asked for from outside it: SIGINT and SIGTERM on Linux; on Windows the
// console's Ctrl-C, Ctrl-Break and close events and the end of the user's session. Each would end
// the process at once, with a finger still down on the phone; taken here, the first is told once,
// so that the program stops as its player would stop it. Later ones are taken and left unsaid.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace murel {

// The thread that takes them, which outlives the program's log.
inline constexpr std::string_view kOutsideStopsThread = "murel-stops";

struct OutsideStop {
  // Such as "SIGTERM" or "the console's Ctrl-C".
  std::string cause;
  // What the program answers once it has stopped for it: 128 + the signal's number on Linux, as a
  // shell tells of a program that the signal ended; on Windows 0xC000013A, as the console's own
  // handling of the event gives.
  int exit_code = 0;
};

class OutsideStops {
 public:
  using OnStop = std::function<void(const OutsideStop& stop)>;

  // On the process's first thread, before it starts any other: on Linux the signals are blocked in
  // it, and so in every thread that it starts later, so that they land on a thread of this object
  // and break no other thread's wait. `on_stop` runs on a thread of this object or of the system,
  // and must not wait.
  [[nodiscard]] static std::unique_ptr<OutsideStops> take(OnStop on_stop);

  virtual ~OutsideStops() = default;
  // Once the program has done all that a stop asks for, its log included. On Windows the system
  // ends the process as soon as the handler of a console's close or of the session's end returns,
  // so that handler waits for this, for as long as the system gives it. Destroying does the same.
  virtual void stopped() = 0;
};

}  // namespace murel
