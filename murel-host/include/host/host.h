// The host runs the window thread, carries commands from the pages to the application and events
// back, and answers the "plugin:" commands itself. It is the same on every back end.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/time.h"
#include "host/events.h"
#include "host/invocation.h"
#include "host/window.h"

namespace murel {

struct HostBackend;

struct AppConfig {
  // Created when the host starts.
  std::vector<WindowSpec> windows{};
  // By window label, the "plugin:" commands that its page may call.
  std::map<std::string, std::set<std::string>> permissions{};
  // The function key with which the player takes the mouse back from a watched page.
  std::string free_mouse_key{};
  // How long a watched page may leave a script unanswered before it is taken for hung.
  Duration hung_page_after = 1s;
};

class HostClient {
 public:
  virtual ~HostClient() = default;

  // These five run on the window thread. No command arrives before the first has returned or
  // after the last has begun.
  virtual void on_ready() = 0;
  virtual void on_window_destroyed(const std::string& label) = 0;
  // Its page hangs: what it holds is to be let go, as when the window loses the focus.
  virtual void on_page_unresponsive(const std::string& label) = 0;
  // The page that hung answers again, unaware of what was let go in its place.
  virtual void on_page_responsive(const std::string& label) = 0;
  virtual void on_exit() = 0;

  // In the page's order, one at a time.
  virtual void on_command(Invocation invocation) = 0;
};

class Host : public EventSink, public WindowManager {
 public:
  static std::unique_ptr<Host> create(AppConfig config, HostBackend backend);

  // Makes the calling thread the window thread until exit is asked for, the last window is gone or
  // a window has lost its page. Answers the exit code, or why a page was lost.
  [[nodiscard]] virtual Result<int> run(HostClient& client) = 0;
  // From any thread; returns at once.
  virtual void exit(int code) = 0;
  // As exit, for a stop asked for from outside: the caller of a command that is still out waits
  // for no reply, so the exit is as prompt as when the last window closes, and what is still to be
  // sent is given only a moment.
  virtual void stop(int code) = 0;
  // Whether the windows show the page; those of the program without a web view have none, and are
  // never shown unless a command asks.
  virtual bool shows_pages() const = 0;
};

}  // namespace murel
