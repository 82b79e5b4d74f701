// A running host with nothing behind it but a list of the windows that were destroyed. It answers
// every command with the command's name.
#pragma once

#include "app/shell/app_config.h"
#include "base/queue.h"
#include "base/thread.h"
#include "host/headless.h"
#include "tests/support/basics/basics.h"

namespace murel::test {

// Takes no message and drops what is sent: with it, the host stands for the program without pages.
class SilentChannel final : public MessageChannel {
 public:
  void start_receiving(std::function<void(std::string_view)> /*on_message*/,
                       std::function<void()> /*on_end*/) override {}
  void stop_receiving() override {}
  void send(std::string /*message*/, ChannelMessage /*kind*/) override {}
  void owe_event() override {}
  void owed_event_untold() override {}
  bool finish_sending(Instant /*deadline*/) override { return true; }
};

class Hosted final : private HostClient {
 public:
  // Called on the window thread.
  using MakeWindows = std::function<std::unique_ptr<WindowSystem>()>;
  enum class Pages { shown, none };

  // Windows without pages, unless the test makes others. Shown pages are taken to be there unless
  // the host has a channel in their place.
  explicit Hosted(
      MakeWindows make_windows = [] { return must(make_empty_windows()); },
      Pages pages = Pages::shown)
      : make_windows_(std::move(make_windows)), pages_(pages) {
    started_.pop(patience()).value();
  }
  ~Hosted() override { host_->exit(0); }

  Host& host() { return *host_; }
  std::string next_destroyed() { return destroyed_.pop(patience()).value_or("none"); }
  void wait_for_exit() { thread_.join(); }

 private:
  void on_ready() override { started_.push(true); }
  void on_window_destroyed(const std::string& label) override { destroyed_.push(label); }
  void on_page_unresponsive(const std::string& /*label*/) override {}
  void on_page_responsive(const std::string& /*label*/) override {}
  void on_exit() override {}
  void on_command(Invocation invocation) override { invocation.reply(Json(invocation.command)); }

  const MakeWindows make_windows_;
  const Pages pages_;
  std::unique_ptr<Host> host_;
  Queue<bool> started_;
  Queue<std::string> destroyed_;
  Thread thread_ = Thread::start_essential("test-windows", [this] {
    host_ = Host::create(
        app_config(),
        {make_windows_(), pages_ == Pages::none ? std::make_unique<SilentChannel>() : nullptr});
    must(host_->run(*this));
  });
};

}  // namespace murel::test
