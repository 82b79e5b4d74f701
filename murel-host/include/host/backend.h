// What a host needs of a windowing system. Only the window thread calls these, except where noted.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/enum_names.h"
#include "base/time.h"
#include "host/window.h"

namespace murel {

enum class WindowEdge { north, north_east, east, south_east, south, south_west, west, north_west };
constexpr auto enum_names(WindowEdge) {
  return names("North", "NorthEast", "East", "SouthEast", "South", "SouthWest", "West",
               "NorthWest");
}

// The window goes away with this object.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  virtual NativeWindowHandle handle() const = 0;
  virtual bool is_visible() const = 0;
  virtual double scale_factor() const = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual void set_size(LogicalSize size) = 0;
  virtual void show() = 0;
  virtual void focus() = 0;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  // For a page that draws its own frame, while the primary button is down.
  virtual void start_dragging() = 0;
  virtual void start_resizing(WindowEdge edge) = 0;
  virtual void post_to_page(const std::string& message) = 0;
  // Calls back on the window thread once the page has run a script that does nothing: a hung page
  // does not until it runs again, and a window without a page does at once.
  virtual void ask_page(std::function<void()> on_answer) = 0;
};

struct WindowCallbacks {
  std::function<void()> on_close_requested;
  // The window's page's process ended: the window goes, and the other windows' pages hear why.
  std::function<void()> on_page_ended;
  std::function<void(std::string_view message)> on_page_message;
  // The window's page is gone for good, and the application ends. The reason is a sentence for
  // the user.
  std::function<void(const std::string& reason)> on_view_lost;
  // The window's page has stopped responding, and may come back. It can release nothing it holds
  // meanwhile, nor see the focus go.
  std::function<void()> on_page_unresponsive;
  // The page that stopped responding answers again, and has run what was posted to it meanwhile.
  std::function<void()> on_page_responsive;
  // A function key, "F1" to "F12", pressed in the window: told before the page hears of it, so
  // also while the page hangs.
  std::function<void(std::string_view key)> on_function_key;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // The window is created hidden.
  [[nodiscard]] virtual Result<std::unique_ptr<NativeWindow>> create(const WindowSpec& spec,
                                                                     WindowCallbacks callbacks) = 0;
  // Handles the system's events until quit, and calls `on_wake` after each wake.
  virtual void run(const std::function<void()>& on_wake) = 0;
  virtual void quit() = 0;
  // From any thread, also before run.
  virtual void wake() = 0;
  // While on, a function key pressed in a window of the application is told also when its page
  // does not take the key, as a hung page does not. Where this means hearing every key pressed on
  // the desktop, the host turns it on only while a page is watched. Where the windows' own key
  // events are told whatever the page does, there is nothing to turn on.
  virtual void hear_function_keys(bool /*on*/) {}
};

// An event that a peer's traffic caused is a `peer_event`; one that ends work that a request began
// beyond its reply is an `owed_event`, kept and waited for as a reply is.
enum class ChannelMessage { reply, event, peer_event, owed_event };

// Stands in for the pages of windows that have none.
class MessageChannel {
 public:
  virtual ~MessageChannel() = default;

  // Both callbacks run on a thread of the channel.
  virtual void start_receiving(std::function<void(std::string_view)> on_message,
                               std::function<void()> on_end) = 0;
  virtual void stop_receiving() = 0;
  // From any thread; never waits. An event may be dropped when the other side falls behind; a
  // reply never is, since a caller waits for it.
  virtual void send(std::string message, ChannelMessage kind) = 0;
  // From any thread: an `owed_event` will be sent, or the work that owes it ends without it.
  virtual void owe_event() = 0;
  virtual void owed_event_untold() = 0;
  // After receiving has stopped: waits until what was sent has gone out, for as long as the other
  // side keeps taking it, or until the deadline. False, once it has said why, when some replies
  // could not be given.
  [[nodiscard]] virtual bool finish_sending(Instant deadline) = 0;
};

struct HostBackend {
  std::unique_ptr<WindowSystem> windows{};
  // Null when the windows have pages.
  std::unique_ptr<MessageChannel> channel{};
};

}  // namespace murel
