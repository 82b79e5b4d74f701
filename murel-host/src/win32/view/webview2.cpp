// The web view inside each window, on the WebView2 runtime. Everything here runs on the window
// thread, which is also the thread whose message loop carries the runtime's callbacks.
#include "win32/view/web_view.h"
// The others need windows.h first.
#include <objbase.h>
#include <shlwapi.h>
#include <wrl/client.h>
//
#include <chrono>

#include "base/environment.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/os_error.h"
#include "base/text.h"
#include "base/thread.h"
#include "host/events.h"
#include "win32/view/webview2_interfaces.h"

namespace murel {
namespace {

using Microsoft::WRL::ComPtr;
using namespace std::chrono_literals;

constexpr Logger kLog{"murel_lib::host"};

// Its first start on a machine takes the runtime a few seconds; one that never answers must not
// leave the player without a window and without a word. The bound holds for each step that waits
// for the runtime's answer; a test may shorten it.
std::chrono::milliseconds runtime_wait_limit() {
  static const std::chrono::milliseconds limit = [] {
    const std::optional<unsigned> set =
        parse_integer<unsigned>(env_text("MUREL_WEBVIEW2_WAIT_MS").value_or(""));
    return set && *set > 0 ? std::chrono::milliseconds(*set) : std::chrono::milliseconds(30s);
  }();
  return limit;
}

std::string within_the_limit() {
  return fmt::format("within {:g} seconds",
                     std::chrono::duration<double>(runtime_wait_limit()).count());
}

// MinGW has no Microsoft::WRL::Callback. The interface is a private base: an object is released,
// never deleted through it.
template <class Interface, class... Args>
class Handler final : private Interface {
 public:
  static ComPtr<Interface> make(REFIID id, std::function<void(Args...)> body) {
    return ComPtr<Interface>(static_cast<Interface*>(new Handler(id, std::move(body))));
  }

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    return catch_faults([&] { body_(args...); }) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    *object = id == id_ || id == IID_IUnknown ? static_cast<Interface*>(this) : nullptr;
    return *object != nullptr ? (AddRef(), S_OK) : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

 private:
  Handler(REFIID id, std::function<void(Args...)> body) : id_(id), body_(std::move(body)) {}
  ~Handler() = default;

  const IID id_;
  const std::function<void(Args...)> body_;
  ULONG references_ = 0;
};

template <class Interface, class... Args, class Body>
ComPtr<Interface> make_handler(HRESULT (STDMETHODCALLTYPE Interface::*)(Args...), REFIID id,
                               Body body) {
  return Handler<Interface, Args...>::make(id, std::move(body));
}

// A pointer that is good until the end of the statement. With MinGW there is no __uuidof.
#define HANDLER(Interface, ...) make_handler(&Interface::Invoke, IID_##Interface, __VA_ARGS__).Get()

template <class Object, class Getter>
std::string text_from(Object* object, Getter getter) {
  LPWSTR text = nullptr;
  std::string copy = SUCCEEDED((object->*getter)(&text)) && text != nullptr ? from_wide(text) : "";
  CoTaskMemFree(text);
  return copy;
}

OsError error_of(HRESULT result) { return OsError{static_cast<int>(result)}; }

const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200: return L"OK";
    case 400: return L"Bad Request";
    case 404: return L"Not Found";
    default: return L"Internal Server Error";
  }
}

using CreateEnvironment = decltype(CreateCoreWebView2EnvironmentWithOptions);
using GetVersion = decltype(GetAvailableCoreWebView2BrowserVersionString);
using EnvironmentMade = std::function<void(HRESULT, ICoreWebView2Environment*)>;

// What all the views share.
struct Browser {
  Page page;
  std::wstring data_folder;
  CreateEnvironment* create = nullptr;
  ComPtr<ICoreWebView2Environment> environment{};

  // The handler runs later, from the message loop.
  HRESULT start_environment(EnvironmentMade on_made) const {
    return create(
        nullptr, data_folder.c_str(), nullptr,
        HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, std::move(on_made)));
  }
};

class WebView2 final : public WindowView {
 public:
  WebView2(std::shared_ptr<Browser> browser, HWND window, WindowSpec spec,
           WindowCallbacks callbacks)
      : browser_(std::move(browser)),
        window_(window),
        spec_(std::move(spec)),
        callbacks_(std::move(callbacks)) {}

  // Closing also drops the event handlers, which refer to this object. A completion that the
  // runtime runs during the close finds the view gone already.
  ~WebView2() override {
    alive_.reset();
    KillTimer(window_, timer_id());
    if (controller_) {
      controller_->Close();
    }
  }

  HRESULT start() {
    await_runtime("Murel could not show its window: the WebView2 Runtime made no view");
    return browser_->environment->CreateCoreWebView2Controller(
        window_, HANDLER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                         [this, alive = std::weak_ptr(alive_)](HRESULT result,
                                                               ICoreWebView2Controller* made) {
                           if (!alive.expired()) {
                             adopt(result, made);
                           } else if (made != nullptr) {
                             made->Close();
                           }
                         }));
  }

  void fit_to_window() override {
    RECT client{};
    if (controller_ && IsIconic(window_) == FALSE && GetClientRect(window_, &client) != FALSE) {
      controller_->put_Bounds(client);
      controller_->NotifyParentWindowPositionChanged();
    }
  }

  void focus() override {
    if (controller_) {
      controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
  }

  void post_to_page(const std::string& message) override {
    if (view_) {
      view_->ExecuteScript(to_wide(Page::delivery_script(message)).c_str(), nullptr);
    }
  }

  // Whatever the runtime says of it, it said it once the page ran again.
  void ask_page(std::function<void()> on_answer) override {
    if (!view_) {
      on_answer();
      return;
    }
    const HRESULT sent = view_->ExecuteScript(
        L"0", HANDLER(ICoreWebView2ExecuteScriptCompletedHandler,
                      [alive = std::weak_ptr(alive_), on_answer](HRESULT, LPCWSTR) {
                        if (!alive.expired()) {
                          on_answer();
                        }
                      }));
    if (FAILED(sent)) {
      on_answer();
    }
  }

 private:
  void adopt(HRESULT result, ICoreWebView2Controller* controller) {
    if (SUCCEEDED(result) && controller != nullptr) {
      result = controller->get_CoreWebView2(view_.GetAddressOf());
      if (SUCCEEDED(result)) {
        controller_ = controller;
        prepare();
        return;
      }
      controller->Close();
    }
    if (FAILED(result) && result != HRESULT_FROM_WIN32(ERROR_INVALID_STATE) && !retried_) {
      retry(result);
      return;
    }
    give_up(fmt::format("Murel could not show its window: the WebView2 Runtime made no view ({}).",
                        error_of(SUCCEEDED(result) ? E_POINTER : result)));
  }

  // As the runtime advises for a controller that could not be made: once more, from a new
  // environment, which the views made later share too.
  void retry(HRESULT first) {
    retried_ = true;
    await_runtime("Murel could not show its window: the WebView2 Runtime made no view");
    kLog.warn("creating the web view failed: {}; trying again with a new environment",
              error_of(first));
    const HRESULT started = browser_->start_environment(
        [this, alive = std::weak_ptr(alive_)](HRESULT result, ICoreWebView2Environment* made) {
          if (alive.expired()) {
            return;
          }
          if (SUCCEEDED(result) && made != nullptr) {
            browser_->environment = made;
            result = start();
          }
          if (FAILED(result) || made == nullptr) {
            adopt(FAILED(result) ? result : E_POINTER, nullptr);
          }
        });
    if (FAILED(started)) {
      adopt(started, nullptr);
    }
  }

  void prepare() {
    apply_settings();
    if (const HRESULT intercepted = intercept_requests(); FAILED(intercepted)) {
      give_up(fmt::format("Murel could not prepare its page: {}", error_of(intercepted)));
      return;
    }
    listen();
    fit_to_window();
    controller_->put_IsVisible(TRUE);
    await_runtime("Murel could not prepare its page: the WebView2 Runtime did not answer");
    const HRESULT added = view_->AddScriptToExecuteOnDocumentCreated(
        to_wide(Page::bridge_script(spec_.label, "window.chrome.webview.postMessage")).c_str(),
        HANDLER(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                [this, alive = std::weak_ptr(alive_)](HRESULT result, LPCWSTR) {
                  if (!alive.expired()) {
                    navigate(result);
                  }
                }));
    if (FAILED(added)) {
      navigate(added);
    }
  }

  // A page without its bridge could load, but not one of its commands would work.
  void navigate(HRESULT bridge_added) {
    KillTimer(window_, timer_id());
    if (FAILED(bridge_added)) {
      give_up(fmt::format("Murel could not prepare its page: {}", error_of(bridge_added)));
      return;
    }
    if (const HRESULT navigated = view_->Navigate(to_wide(browser_->page.start_url()).c_str());
        FAILED(navigated)) {
      give_up(fmt::format("Murel could not open its page: {}", error_of(navigated)));
    }
  }

  void apply_settings() {
    ComPtr<ICoreWebView2Settings> settings;
    ComPtr<ICoreWebView2Settings3> key_settings;
    if (SUCCEEDED(view_->get_Settings(settings.GetAddressOf()))) {
      settings->put_AreDefaultContextMenusEnabled(FALSE);
      settings->put_AreDevToolsEnabled(FALSE);
      settings->put_IsStatusBarEnabled(FALSE);
      settings->put_IsZoomControlEnabled(FALSE);
      // F5 and Ctrl+R are game keys.
      if (SUCCEEDED(settings->QueryInterface(
              IID_ICoreWebView2Settings3, reinterpret_cast<void**>(key_settings.GetAddressOf())))) {
        key_settings->put_AreBrowserAcceleratorKeysEnabled(FALSE);
      }
    }
    ComPtr<ICoreWebView2Controller4> controller;
    if (SUCCEEDED(controller_->QueryInterface(
            IID_ICoreWebView2Controller4, reinterpret_cast<void**>(controller.GetAddressOf())))) {
      const Colour colour = spec_.background;
      controller->put_DefaultBackgroundColor({255, colour.red, colour.green, colour.blue});
      controller->put_AllowExternalDrop(FALSE);
    }
  }

  // Without it, no request would get its answer from serve.
  HRESULT intercept_requests() {
    EventRegistrationToken unused{};
    const HRESULT handled =
        view_->add_WebResourceRequested(HANDLER(ICoreWebView2WebResourceRequestedEventHandler,
                                                [this](auto*, auto* event) { serve(event); }),
                                        &unused);
    return FAILED(handled)
               ? handled
               : view_->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }

  void listen() {
    EventRegistrationToken unused{};
    view_->add_WebMessageReceived(HANDLER(ICoreWebView2WebMessageReceivedEventHandler,
                                          [this](auto*, auto* event) { receive(event); }),
                                  &unused);
    view_->add_NavigationStarting(HANDLER(ICoreWebView2NavigationStartingEventHandler,
                                          [this](auto*, auto* event) { guard(event); }),
                                  &unused);
    view_->add_NewWindowRequested(HANDLER(ICoreWebView2NewWindowRequestedEventHandler,
                                          [](auto*, auto* event) { event->put_Handled(TRUE); }),
                                  &unused);
    view_->add_ProcessFailed(HANDLER(ICoreWebView2ProcessFailedEventHandler,
                                     [this](auto*, auto* event) { note_failure(event); }),
                             &unused);
  }

  // Every request gets its answer here: one left unanswered would go out to the network, where
  // the page's host name is this machine, and whatever listens there would be taken for the page.
  void serve(ICoreWebView2WebResourceRequestedEventArgs* event) const {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    const PageResponse served = SUCCEEDED(event->get_Request(request.GetAddressOf())) && request
                                    ? browser_->page.serve(text_from(
                                          request.Get(), &ICoreWebView2WebResourceRequest::get_Uri))
                                    : PageResponse{.status = 400};
    ComPtr<ICoreWebView2WebResourceResponse> response = make_response(served);
    if (!response) {
      response = make_response({.status = 500});
    }
    if (!response || FAILED(event->put_Response(response.Get()))) {
      kLog.error("a request of the page went unanswered");
    }
  }

  ComPtr<ICoreWebView2WebResourceResponse> make_response(const PageResponse& served) const {
    ComPtr<IStream> body;
    if (!served.body.empty()) {
      body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(served.body.data()),
                                    static_cast<UINT>(served.body.size())));
      if (!body) {
        return nullptr;
      }
    }
    const std::wstring headers =
        to_wide(fmt::format("Content-Type: {}\nContent-Security-Policy: {}", served.content_type,
                            Page::kContentSecurityPolicy));
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (FAILED(browser_->environment->CreateWebResourceResponse(
            body.Get(), served.status, reason_phrase(served.status), headers.c_str(),
            response.GetAddressOf()))) {
      return nullptr;
    }
    return response;
  }

  void receive(ICoreWebView2WebMessageReceivedEventArgs* event) {
    using Event = ICoreWebView2WebMessageReceivedEventArgs;
    if (browser_->page.owns(text_from(event, &Event::get_Source))) {
      answered(hangs_);
      callbacks_.on_page_message(text_from(event, &Event::TryGetWebMessageAsString));
    }
  }

  void guard(ICoreWebView2NavigationStartingEventArgs* event) const {
    if (!browser_->page.owns(
            text_from(event, &ICoreWebView2NavigationStartingEventArgs::get_Uri))) {
      event->put_Cancel(TRUE);
    }
  }

  void note_failure(ICoreWebView2ProcessFailedEventArgs* event) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(event->get_ProcessFailedKind(&kind))) {
      return;
    }
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      give_up("Murel's page stopped: the WebView2 Runtime's browser process ended.");
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
               spec_.label == kMainWindow) {
      give_up("Murel's page stopped: its process in the WebView2 Runtime ended.");
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
      // Another window's page can release no key either, but the main window can say why its
      // window went and that play starts again; closing the window lets go of every finger.
      kLog.error("window {}'s page's process ended; closing its window", spec_.label);
      callbacks_.on_page_ended();
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE && !hung_) {
      // Said again every few seconds while it hangs; once is enough until it answers again.
      hung_ = true;
      ++hangs_;
      kLog.warn("window {}'s page stopped responding", spec_.label);
      callbacks_.on_page_unresponsive();
      await_answer();
    }
  }

  // The runtime says nothing when a hang ends, and the page may have nothing to say: a script of
  // its own, which runs only once the page does, tells it instead. The hang's number keeps a late
  // answer from ending a later hang.
  void await_answer() {
    const HRESULT sent = view_->ExecuteScript(
        L"0",
        HANDLER(ICoreWebView2ExecuteScriptCompletedHandler,
                [this, alive = std::weak_ptr(alive_), hang = hangs_](HRESULT result, LPCWSTR) {
                  if (!alive.expired() && SUCCEEDED(result)) {
                    answered(hang);
                  }
                }));
    if (FAILED(sent)) {
      kLog.warn("window {}'s page cannot be asked whether it responds: {}", spec_.label,
                error_of(sent));
    }
  }

  void answered(uint64_t hang) {
    if (hung_ && hang == hangs_) {
      hung_ = false;
      kLog.info("window {}'s page responds again", spec_.label);
      callbacks_.on_page_responsive();
    }
  }

  // A page that is gone can release no key: the application ends, and its exit lifts every
  // finger.
  void give_up(const std::string& reason) {
    KillTimer(window_, timer_id());
    kLog.error("window {} lost its page: {}", spec_.label, reason);
    callbacks_.on_view_lost(reason);
  }

  // Until the next step, which stops it, or the reason that the player is given. The timer's id is
  // this object, which the destructor stops it for.
  void await_runtime(std::string_view what) {
    overdue_ = fmt::format("{} {}.", what, within_the_limit());
    SetTimer(window_, timer_id(), static_cast<UINT>(runtime_wait_limit().count()), &on_overdue);
  }

  UINT_PTR timer_id() const { return reinterpret_cast<UINT_PTR>(this); }

  static void CALLBACK on_overdue(HWND window, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
    KillTimer(window, id);
    auto* const self = reinterpret_cast<WebView2*>(id);
    const Result<> ran = catch_faults([self] {
      // An answer that still comes finds the view gone, and is closed unused.
      self->alive_.reset();
      self->give_up(self->overdue_);
    });
    if (!ran) {
      kLog.error("giving up on the runtime ended by a fault: {}", ran.error());
    }
  }

  const std::shared_ptr<Browser> browser_;
  const HWND window_;
  const WindowSpec spec_;
  const WindowCallbacks callbacks_;
  // The window may be closed, or the wait given up, before the runtime calls back.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>();
  bool retried_ = false;
  bool hung_ = false;
  uint64_t hangs_ = 0;
  std::string overdue_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
};

template <class Function>
Function* loader_function(const char* name) {
  // The SDK's static loader is for Microsoft's compiler only.
  const HMODULE loader =
      LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                     LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  return loader == nullptr
             ? nullptr
             : reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(loader, name)));
}

Result<> check_runtime(GetVersion* get_version) {
  LPWSTR version = nullptr;
  const HRESULT asked = get_version(nullptr, &version);
  // The two ways in which the loader says that no runtime is installed.
  if (asked == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
      (SUCCEEDED(asked) && version == nullptr)) {
    return fail("Murel needs the Microsoft Edge WebView2 Runtime, which is not installed.");
  }
  if (FAILED(asked)) {
    CoTaskMemFree(version);
    return fail("The WebView2 Runtime's version could not be read: {}", error_of(asked));
  }
  kLog.info("boot: webview2 runtime found version={}", from_wide(version));
  CoTaskMemFree(version);
  return {};
}

// Runs the message loop until `done` or the limit. A quit that comes meanwhile is kept for the
// loop that follows.
void pump_messages_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<WPARAM> quit;
  while (!done()) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) {
      break;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    for (MSG message; !done() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE;) {
      if (message.message == WM_QUIT) {
        quit = message.wParam;
      } else {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }
  if (quit) {
    PostQuitMessage(static_cast<int>(*quit));
  }
}

Result<> create_environment(Browser& browser) {
  auto* const get_version =
      loader_function<GetVersion>("GetAvailableCoreWebView2BrowserVersionString");
  browser.create = loader_function<CreateEnvironment>("CreateCoreWebView2EnvironmentWithOptions");
  if (get_version == nullptr || browser.create == nullptr) {
#ifdef MUREL_WITH_WEBVIEW2_SDK
    return fail("WebView2Loader.dll is missing from Murel's folder. Please install Murel again.");
#else
    return fail(
        "This copy of Murel was built without the WebView2 SDK, so it cannot show its page. "
        "Build it with MUREL_WEBVIEW2_SDK naming the unpacked SDK.");
#endif
  }
  MUREL_TRY(check_runtime(get_version));

  // Shared with the handler, which may still come after the wait has given up.
  const auto outcome = std::make_shared<std::optional<HRESULT>>();
  const auto made = std::make_shared<ComPtr<ICoreWebView2Environment>>();
  const HRESULT started =
      browser.start_environment([outcome, made](HRESULT result, ICoreWebView2Environment* created) {
        *made = created;
        *outcome = result;
      });
  if (FAILED(started)) {
    return fail("The WebView2 Runtime could not be started: {}", error_of(started));
  }
  pump_messages_until([&] { return outcome->has_value(); }, runtime_wait_limit());
  if (!*outcome) {
    return fail("The WebView2 Runtime did not start {}.", within_the_limit());
  }
  if (FAILED(**outcome) || !*made) {
    return fail("The WebView2 Runtime could not be started: {}",
                error_of(FAILED(**outcome) ? **outcome : E_POINTER));
  }
  browser.environment = *made;
  return {};
}

}  // namespace

Result<ViewFactory> start_web_views(Page page, const Path& data_folder) {
  if (const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(joined)) {
    return fail("Murel could not prepare its window: {}", error_of(joined));
  }
  const auto browser = std::make_shared<Browser>(
      Browser{.page = std::move(page), .data_folder = data_folder.wstring()});
  MUREL_TRY(create_environment(*browser));
  return [browser](HWND window, const WindowSpec& spec,
                   const WindowCallbacks& callbacks) -> Result<std::unique_ptr<WindowView>> {
    auto view = std::make_unique<WebView2>(browser, window, spec, callbacks);
    if (const HRESULT started = view->start(); FAILED(started)) {
      return fail("the WebView2 Runtime made no view: {}", error_of(started));
    }
    return view;
  };
}

}  // namespace murel
