#include "page_watch.h"

#include "base/log.h"
#include "host/backend.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::host"};

}  // namespace

PageWatch::PageWatch(WindowThread& thread, Duration answer_limit,
                     WithNativeWindow with_native_window, Listener listener)
    : thread_(thread),
      answer_limit_(answer_limit),
      with_native_window_(std::move(with_native_window)),
      listener_(std::move(listener)) {
  Result<Thread> ticker = Thread::start("page-watch", [this] { run_ticker(); });
  if (ticker) {
    ticker_ = std::move(*ticker);
  } else {
    // The web views still tell of a hang once input goes unanswered.
    kLog.error("no watch of the pages: {}", ticker.error());
  }
}

PageWatch::~PageWatch() { ticker_.stop_and_join(); }

void PageWatch::watch(const std::string& label, bool on) {
  const Result<> posted = thread_.post([this, label, on] {
    const auto found = pages_.find(label);
    if (found == pages_.end() || found->second.watched == on) {
      return;
    }
    found->second.watched = on;
    count_watched(on);
  });
  ignore_error(posted, "after the window thread has stopped, no page is left to watch");
}

void PageWatch::check_at_once(const std::string& label) {
  const auto found = pages_.find(label);
  if (found == pages_.end() || !found->second.watched || found->second.hung) {
    return;
  }
  Page& page = found->second;
  const Instant now = steady_now();
  if (page.asked != page.answered) {
    page.deadline = std::min(page.deadline, now + kUrgentAnswerLimit);
  } else {
    ask(label, page, now, kUrgentAnswerLimit);
  }
}

void PageWatch::note_hung(const std::string& label) {
  const auto found = pages_.find(label);
  if (found != pages_.end() && !found->second.hung) {
    found->second.hung = true;
    listener_.on_hung(label);
  }
}

void PageWatch::note_answered(const std::string& label) {
  const auto found = pages_.find(label);
  if (found == pages_.end()) {
    return;
  }
  Page& page = found->second;
  // What is still unanswered was asked before: its late answer counts for nothing.
  page.answered = page.asked;
  if (page.hung) {
    page.hung = false;
    listener_.on_answered(label);
  }
}

void PageWatch::add(const std::string& label) { pages_.try_emplace(label); }

void PageWatch::forget(const std::string& label) {
  const auto found = pages_.find(label);
  if (found == pages_.end()) {
    return;
  }
  const bool watched = found->second.watched;
  pages_.erase(found);
  if (watched) {
    count_watched(false);
  }
}

void PageWatch::count_watched(bool more) {
  size_t watched = 0;
  {
    const std::lock_guard lock(mutex_);
    watched_ = more ? watched_ + 1 : watched_ - 1;
    watched = watched_;
    changed_.notify_all();
  }
  if (watched == (more ? 1 : 0)) {
    listener_.on_watching(more);
  }
}

void PageWatch::tick() {
  {
    const std::lock_guard lock(mutex_);
    tick_pending_ = false;
  }
  const Instant now = steady_now();
  for (auto& [label, page] : pages_) {
    if (!page.watched || page.hung) {
      continue;
    }
    if (page.asked == page.answered) {
      ask(label, page, now, answer_limit_);
    } else if (now >= page.deadline) {
      // An answer that came in time may wait behind this tick, if work held up the window thread:
      // the page is judged once everything that waits now has been handled.
      const Result<> posted =
          thread_.post([this, label, question = page.asked] { judge(label, question); });
      ignore_error(posted, "after the window thread has stopped, no page is left to judge");
    }
  }
}

void PageWatch::ask(const std::string& label, Page& page, Instant now, Duration limit) {
  const uint64_t question = ++questions_;
  page.asked = question;
  page.asked_at = now;
  page.deadline = now + limit;
  with_native_window_(label, [this, label, question](NativeWindow& native) {
    native.ask_page([this, label, question] { answer(label, question); });
  });
}

void PageWatch::answer(const std::string& label, uint64_t question) {
  const auto found = pages_.find(label);
  if (found != pages_.end() && found->second.asked == question) {
    note_answered(label);
  }
}

void PageWatch::judge(const std::string& label, uint64_t question) {
  const auto found = pages_.find(label);
  if (found == pages_.end()) {
    return;
  }
  const Page& page = found->second;
  if (page.watched && !page.hung && page.asked == question && page.answered != question) {
    // The application warns of the hang.
    kLog.info("the page of window {} left a script unanswered for {} ms", label,
              whole_millis(steady_now() - page.asked_at));
    note_hung(label);
  }
}

void PageWatch::run_ticker() {
  std::unique_lock lock(mutex_);
  while (!this_thread::stop_requested()) {
    if (!this_thread::wait_until(changed_, lock, kNever, [this] { return watched_ > 0; })) {
      return;
    }
    lock.unlock();
    const bool slept = this_thread::sleep_for(kTick);
    lock.lock();
    if (!slept) {
      return;
    }
    // A window thread that is busy gets one tick, not a heap of them.
    if (!tick_pending_) {
      tick_pending_ = true;
      if (!thread_.post([this] { tick(); })) {
        return;
      }
    }
  }
}

}  // namespace murel
