#include "host/host.h"

#include "hosted_window.h"
#include "messages.h"
#include "page_watch.h"
#include "plugins.h"

namespace murel {
namespace {

// A stop's exit is within half a second of it, its steps and what is still to be sent included.
constexpr Duration kSendingAfterStop = 400ms;
constexpr Duration kShortestSending = 50ms;

class CommonHost final : public Host {
 public:
  CommonHost(AppConfig config, HostBackend backend)
      : config_(std::move(config)), backend_(std::move(backend)), thread_(*backend_.windows) {}

  Result<int> run(HostClient& client) override {
    client_ = &client;
    thread_.claim();
    const Result<> started = start();
    if (started) {
      thread_.run();
    }
    const bool all_sent = finish();
    MUREL_TRY(started);
    if (lost_view_) {
      return fail("{}", *lost_view_);
    }
    const int code = exit_code_.value_or(0);
    // A caller that did not get every reply must not take the run for a whole one.
    return code == 0 && !all_sent ? 1 : code;
  }

  void exit(int code) override {
    const Result<> posted = thread_.post([this, code] {
      exit_code_ = exit_code_.value_or(code);
      backend_.windows->quit();
    });
    ignore_error(posted, "a window thread that has stopped is on its way out already");
  }

  void stop(int code) override {
    const Instant asked = steady_now();
    const Result<> posted = thread_.post([this, code, asked] {
      if (!exit_code_) {
        exit_code_ = code;
        sending_deadline_ = asked + kSendingAfterStop;
      }
      backend_.windows->quit();
    });
    ignore_error(posted, "a window thread that has stopped is on its way out already");
  }

  bool shows_pages() const override { return !backend_.channel; }

  void emit(std::string_view event, const Json& payload) override {
    send(std::nullopt, event_message(event, std::nullopt, payload), ChannelMessage::event);
  }

  void emit_caused_by_peer(std::string_view event, const Json& payload) override {
    send(std::nullopt, event_message(event, std::nullopt, payload), ChannelMessage::peer_event);
  }

  void owe_event() override {
    if (backend_.channel) {
      backend_.channel->owe_event();
    }
  }

  void emit_owed(std::string_view event, const Json& payload) override {
    send(std::nullopt, event_message(event, std::nullopt, payload), ChannelMessage::owed_event);
  }

  void owed_event_untold() override {
    if (backend_.channel) {
      backend_.channel->owed_event_untold();
    }
  }

  void emit_to(std::string_view window, std::string_view event, const Json& payload) override {
    send(std::string(window), event_message(event, window, payload), ChannelMessage::event);
  }

  std::shared_ptr<Window> find_window(std::string_view label) override { return find(label); }

  Result<std::shared_ptr<Window>> create_window(const WindowSpec& spec) override {
    std::shared_ptr<Window> window;
    MUREL_TRY(thread_.call([&] { return open(spec).map([&](auto opened) { window = opened; }); }));
    return window;
  }

 private:
  using Windows = std::map<std::string, std::shared_ptr<HostedWindow>, std::less<>>;

  Result<> start() {
    for (const WindowSpec& spec : config_.windows) {
      MUREL_TRY(open(spec));
    }
    client_->on_ready();
    accepting_ = true;
    if (backend_.channel) {
      backend_.channel->start_receiving(
          [this](std::string_view message) { receive(std::nullopt, message); },
          [this] { exit(0); });
    }
    return {};
  }

  // Answers whether every reply went out.
  bool finish() {
    accepting_ = false;
    thread_.close();
    if (backend_.channel) {
      backend_.channel->stop_receiving();
    }
    client_->on_exit();
    for (const auto& [label, window] : all_windows()) {
      window->destroy();
    }
    // Even after a stop, a reader that keeps up gets the replies of the commands that it cut.
    const Instant deadline =
        sending_deadline_ ? std::max(*sending_deadline_, deadline_after(kShortestSending)) : kNever;
    return !backend_.channel || backend_.channel->finish_sending(deadline);
  }

  Result<std::shared_ptr<HostedWindow>> open(const WindowSpec& spec) {
    const std::string label = spec.label;
    if (find(label)) {
      return fail("a window with the label `{}` already exists", label);
    }
    const auto request_close = [this, label] {
      return thread_.post([this, label] { destroy(label); });
    };
    Result<std::unique_ptr<NativeWindow>> native = backend_.windows->create(
        spec,
        {.on_close_requested =
             [request_close] {
               ignore_error(request_close(),
                            "a window thread that has stopped closes every window");
             },
         .on_page_ended =
             [this, label] {
               emit(kPageEndedEvent, Json(label));
               ignore_error(thread_.post([this, label] { destroy(label); }),
                            "a window thread that has stopped closes every window");
             },
         .on_page_message = [this, label](std::string_view message) { receive(label, message); },
         .on_view_lost = [this](const std::string& reason) { end_for_lost_view(reason); },
         .on_page_unresponsive = [this, label] { page_watch_.note_hung(label); },
         .on_page_responsive = [this, label] { page_watch_.note_answered(label); },
         .on_function_key =
             [this, label](std::string_view key) {
               if (key == config_.free_mouse_key) {
                 page_watch_.check_at_once(label);
               }
             }});
    MUREL_TRY(native);
    if (spec.visible) {
      (*native)->show();
    }
    auto window =
        std::make_shared<HostedWindow>(thread_, std::move(*native), request_close,
                                       [this, label](bool on) { page_watch_.watch(label, on); });
    page_watch_.add(label);
    const std::lock_guard lock(windows_mutex_);
    windows_[label] = window;
    return window;
  }

  void destroy(const std::string& label) {
    const std::shared_ptr<HostedWindow> window = find(label);
    if (!window) {
      return;
    }
    {
      const std::lock_guard lock(windows_mutex_);
      windows_.erase(label);
    }
    window->destroy();
    page_watch_.forget(label);
    client_->on_window_destroyed(label);
    if (all_windows().empty()) {
      exit(0);
    }
  }

  // Nothing could show the page again, nor release a key that it holds.
  void end_for_lost_view(const std::string& reason) {
    const Result<> posted = thread_.post([this, reason] {
      if (!exit_code_ && !lost_view_) {
        lost_view_ = reason;
      }
      backend_.windows->quit();
    });
    ignore_error(posted, "a window thread that has stopped is on its way out already");
  }

  std::shared_ptr<HostedWindow> find(std::string_view label) {
    const std::lock_guard lock(windows_mutex_);
    const auto found = windows_.find(label);
    return found != windows_.end() ? found->second : nullptr;
  }

  Windows all_windows() {
    const std::lock_guard lock(windows_mutex_);
    return windows_;
  }

  // To one window's page, or to all.
  void send(std::optional<std::string> target, std::string message, ChannelMessage kind) {
    if (backend_.channel) {
      backend_.channel->send(std::move(message), kind);
      return;
    }
    const Result<> posted =
        thread_.post([this, target = std::move(target), message = std::move(message)] {
          for (const auto& [label, window] : all_windows()) {
            if (!target || target == label) {
              ignore_error(
                  window->with_native([&](NativeWindow& native) { native.post_to_page(message); }),
                  "a window that is gone has no page to tell");
            }
          }
        });
    ignore_error(posted, "after the window thread has stopped, no page is left to tell");
  }

  // `view` is the window whose page sent the message; none for the channel.
  void receive(const std::optional<std::string>& view, std::string_view message) {
    if (!accepting_) {
      return;
    }
    Result<PageRequest> request = parse_request(message);
    if (!request) {
      send(view, reply_message({}, fail(Json("invalid request: " + request.error()))),
           ChannelMessage::reply);
      return;
    }
    const std::string caller = view.value_or(request->window.value_or(std::string(kMainWindow)));
    Invocation invocation{std::move(request->command), std::move(request->payload),
                          [this, view, id = std::move(request->id)](const CommandResult& result) {
                            send(view, reply_message(id, result), ChannelMessage::reply);
                          }};
    if (invocation.command.starts_with("plugin:")) {
      run_plugin(caller, invocation);
    } else {
      client_->on_command(std::move(invocation));
    }
  }

  void run_plugin(const std::string& caller, const Invocation& invocation) {
    const auto allowed = config_.permissions.find(caller);
    if (allowed == config_.permissions.end() || !allowed->second.contains(invocation.command)) {
      invocation.reply(
          fail(Json(fmt::format("{} not allowed on window {}", invocation.command, caller))));
    } else if (const std::shared_ptr<HostedWindow> window = find(caller)) {
      plugins_.run(*window, invocation);
    } else {
      invocation.reply(fail(Json("window not found")));
    }
  }

  // Of a watched page that hangs, the client hears from here as from the web view.
  PageWatch::Listener hang_listener() {
    return {.on_hung =
                [this](const std::string& label) {
                  if (accepting_) {
                    client_->on_page_unresponsive(label);
                  }
                },
            .on_answered =
                [this](const std::string& label) {
                  if (accepting_) {
                    client_->on_page_responsive(label);
                  }
                },
            .on_watching = [this](bool any) { backend_.windows->hear_function_keys(any); }};
  }

  void with_native_window(const std::string& label,
                          const std::function<void(NativeWindow&)>& work) {
    if (const std::shared_ptr<HostedWindow> window = find(label)) {
      ignore_error(window->with_native(work), "a window that is gone has no page to ask");
    }
  }

  const AppConfig config_;
  HostBackend backend_;
  WindowThread thread_;
  // Before the windows: a view may answer as it goes.
  PageWatch page_watch_{thread_, config_.hung_page_after,
                        [this](const std::string& label, std::function<void(NativeWindow&)> work) {
                          with_native_window(label, work);
                        },
                        hang_listener()};
  HostClient* client_ = nullptr;
  std::atomic<bool> accepting_ = false;
  std::optional<int> exit_code_;
  std::optional<Instant> sending_deadline_;
  std::optional<std::string> lost_view_;
  std::mutex windows_mutex_;
  Windows windows_;
  Plugins plugins_{*this};
};

}  // namespace

std::unique_ptr<Host> Host::create(AppConfig config, HostBackend backend) {
  return std::make_unique<CommonHost>(std::move(config), std::move(backend));
}

}  // namespace murel
