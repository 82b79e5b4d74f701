// Tells when the page of a window hangs, and when it answers again. The web views say so only once
// input they forwarded goes unanswered for seconds, and a page whose window has the mouse captured
// gets no input to forward: while a window is watched, its page is asked a few times a second to
// run a script that does nothing. Its own thread only ticks; everything else runs on the window
// thread, except `watch`, which any thread may call.
#pragma once

#include <map>
#include <string>

#include "base/thread.h"
#include "window_thread.h"

namespace murel {

class NativeWindow;

class PageWatch {
 public:
  // After the key that frees the mouse: the player waits for it.
  static constexpr Duration kUrgentAnswerLimit = 150ms;
  static constexpr Duration kTick = 50ms;

  struct Listener {
    std::function<void(const std::string& label)> on_hung;
    std::function<void(const std::string& label)> on_answered;
    // The first page is watched, or the last is no longer: meanwhile the key that frees the mouse
    // must be heard, also when a hung page does not take it.
    std::function<void(bool any)> on_watching;
  };
  // Runs `work` on the window's native window, if it still has one.
  using WithNativeWindow =
      std::function<void(const std::string& label, std::function<void(NativeWindow&)>)>;

  // `answer_limit` is longer than a busy page keeps a script waiting, and short enough that the
  // player still has a hand on the mouse.
  PageWatch(WindowThread& thread, Duration answer_limit, WithNativeWindow with_native_window,
            Listener listener);
  ~PageWatch();

  void watch(const std::string& label, bool on);

  // On the window thread from here on.
  // The key that frees the mouse was pressed in the window: its page has kUrgentAnswerLimit to
  // answer.
  void check_at_once(const std::string& label);
  // What the web view itself saw; each is told to the listener only once.
  void note_hung(const std::string& label);
  void note_answered(const std::string& label);
  // A window opened, or went: a watch asked for a window that is gone is dropped.
  void add(const std::string& label);
  void forget(const std::string& label);

 private:
  struct Page {
    bool watched = false;
    bool hung = false;
    // Of the script that the page has yet to run; one at a time, so a hung page is not flooded.
    uint64_t asked = 0;
    uint64_t answered = 0;
    Instant asked_at{};
    Instant deadline = kNever;
  };

  void tick();
  void ask(const std::string& label, Page& page, Instant now, Duration limit);
  void answer(const std::string& label, uint64_t question);
  void judge(const std::string& label, uint64_t question);
  void count_watched(bool more);
  void run_ticker();

  WindowThread& thread_;
  const Duration answer_limit_;
  const WithNativeWindow with_native_window_;
  const Listener listener_;
  // Only the window thread touches these.
  std::map<std::string, Page, std::less<>> pages_;
  uint64_t questions_ = 0;

  std::mutex mutex_;
  std::condition_variable_any changed_;
  size_t watched_ = 0;
  bool tick_pending_ = false;
  Thread ticker_;
};

}  // namespace murel
