// A running host with nothing behind it but a list of the windows that were destroyed. It answers
// every command with the command's name.
#pragma once

#include "app/shell/app_config.h"
#include "base/queue.h"
#include "base/thread.h"
#include "host/headless.h"
#include "tests/support/basics/basics.h"

namespace murel::test {

class Hosted final : private HostClient {
 public:
  // Called on the window thread.
  using MakeWindows = std::function<std::unique_ptr<WindowSystem>()>;

  // Windows without pages, unless the test makes others.
  explicit Hosted(MakeWindows make_windows = [] { return must(make_empty_windows()); })
      : make_windows_(std::move(make_windows)) {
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
  std::unique_ptr<Host> host_;
  Queue<bool> started_;
  Queue<std::string> destroyed_;
  Thread thread_ = Thread::start_essential("test-windows", [this] {
    host_ = Host::create(app_config(), {make_windows_()});
    must(host_->run(*this));
  });
};

}  // namespace murel::test
