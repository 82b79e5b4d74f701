// The only file that needs Microsoft's WebView2 SDK. Everything here runs on the window thread.
#include "win32/view/web_view.h"
// The others need windows.h first.
#include <objbase.h>
#include <shlwapi.h>
#include <wrl/client.h>
//
#include <WebView2.h>

#include "base/log.h"
#include "base/os_error.h"
#include "base/text.h"
#include "base/thread.h"

namespace murel {
namespace {

using Microsoft::WRL::ComPtr;

constexpr Logger kLog{"murel_lib::host"};

// MinGW has no Microsoft::WRL::Callback.
template <class Interface, class... Args>
class Handler final : public Interface {
 public:
  Handler(REFIID id, std::function<void(Args...)> body) : id_(id), body_(std::move(body)) {}
  virtual ~Handler() = default;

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
  const IID id_;
  const std::function<void(Args...)> body_;
  ULONG references_ = 0;
};

template <class Interface, class... Args, class Body>
ComPtr<Interface> make_handler(HRESULT (STDMETHODCALLTYPE Interface::*)(Args...), REFIID id,
                               Body body) {
  return ComPtr<Interface>(
      static_cast<Interface*>(new Handler<Interface, Args...>(id, std::move(body))));
}

// A pointer that is good until the end of the statement. With MinGW the SDK has no __uuidof.
#define HANDLER(Interface, ...) make_handler(&Interface::Invoke, IID_##Interface, __VA_ARGS__).Get()

template <class Object, class Getter>
std::string text_from(Object* object, Getter getter) {
  LPWSTR text = nullptr;
  std::string copy = SUCCEEDED((object->*getter)(&text)) && text != nullptr ? from_wide(text) : "";
  CoTaskMemFree(text);
  return copy;
}

struct Browser {
  Page page;
  ComPtr<ICoreWebView2Environment> environment{};
};

class WebView2 final : public WindowView {
 public:
  WebView2(std::shared_ptr<Browser> browser, HWND window, WindowSpec spec,
           WindowCallbacks callbacks)
      : browser_(std::move(browser)),
        window_(window),
        spec_(std::move(spec)),
        callbacks_(std::move(callbacks)) {}

  // Closing also drops the event handlers, which refer to this object.
  ~WebView2() override {
    if (controller_) {
      controller_->Close();
    }
  }

  HRESULT start() {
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

 private:
  void adopt(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || controller == nullptr ||
        FAILED(controller->get_CoreWebView2(view_.GetAddressOf()))) {
      give_up(fmt::format("creating the web view failed: {}", OsError{static_cast<int>(result)}));
      return;
    }
    controller_ = controller;
    apply_settings();
    listen();
    fit_to_window();
    controller_->put_IsVisible(TRUE);
    view_->AddScriptToExecuteOnDocumentCreated(
        to_wide(Page::bridge_script(spec_.label, "window.chrome.webview.postMessage")).c_str(),
        HANDLER(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                [view = view_, url = to_wide(browser_->page.start_url())](HRESULT, LPCWSTR) {
                  view->Navigate(url.c_str());
                }));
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

  void listen() {
    EventRegistrationToken unused{};
    view_->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    view_->add_WebResourceRequested(HANDLER(ICoreWebView2WebResourceRequestedEventHandler,
                                            [this](auto*, auto* event) { serve(event); }),
                                    &unused);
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

  void serve(ICoreWebView2WebResourceRequestedEventArgs* event) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(event->get_Request(request.GetAddressOf()))) {
      return;
    }
    const PageResponse served =
        browser_->page.serve(text_from(request.Get(), &ICoreWebView2WebResourceRequest::get_Uri));
    const std::wstring headers =
        to_wide(fmt::format("Content-Type: {}\nContent-Security-Policy: {}", served.content_type,
                            Page::kContentSecurityPolicy));
    ComPtr<IStream> body;
    body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(served.body.data()),
                                  static_cast<UINT>(served.body.size())));
    ComPtr<ICoreWebView2WebResourceResponse> response;
    browser_->environment->CreateWebResourceResponse(body.Get(), served.status,
                                                     served.status == 200 ? L"OK" : L"Error",
                                                     headers.c_str(), response.GetAddressOf());
    event->put_Response(response.Get());
  }

  void receive(ICoreWebView2WebMessageReceivedEventArgs* event) const {
    using Event = ICoreWebView2WebMessageReceivedEventArgs;
    if (browser_->page.owns(text_from(event, &Event::get_Source))) {
      callbacks_.on_page_message(text_from(event, &Event::TryGetWebMessageAsString));
    }
  }

  void guard(ICoreWebView2NavigationStartingEventArgs* event) const {
    if (!browser_->page.owns(
            text_from(event, &ICoreWebView2NavigationStartingEventArgs::get_Uri))) {
      event->put_Cancel(TRUE);
    }
  }

  void note_failure(ICoreWebView2ProcessFailedEventArgs* event) const {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (SUCCEEDED(event->get_ProcessFailedKind(&kind)) &&
        (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
         kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)) {
      give_up("the page's process ended");
    }
  }

  // A page that is gone can release no key, so its window goes too, which lifts every finger.
  void give_up(std::string_view reason) const {
    kLog.error("{}; closing its window", reason);
    callbacks_.on_close_requested();
  }

  const std::shared_ptr<Browser> browser_;
  const HWND window_;
  const WindowSpec spec_;
  const WindowCallbacks callbacks_;
  // The window may be closed before its view has been made.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>();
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

Result<> create_environment(const std::shared_ptr<Browser>& browser, const Path& data_folder) {
  auto* const get_version = loader_function<decltype(GetAvailableCoreWebView2BrowserVersionString)>(
      "GetAvailableCoreWebView2BrowserVersionString");
  auto* const create = loader_function<decltype(CreateCoreWebView2EnvironmentWithOptions)>(
      "CreateCoreWebView2EnvironmentWithOptions");
  if (get_version == nullptr || create == nullptr) {
    return fail("WebView2Loader.dll is missing from Murel's folder. Please install Murel again.");
  }
  LPWSTR version = nullptr;
  if (FAILED(get_version(nullptr, &version)) || version == nullptr) {
    return fail("Murel needs the Microsoft Edge WebView2 Runtime, which is not installed.");
  }
  kLog.info("boot: webview2 runtime found version={}", from_wide(version));
  CoTaskMemFree(version);

  const auto outcome = std::make_shared<std::optional<HRESULT>>();
  const HRESULT started =
      create(nullptr, data_folder.c_str(), nullptr,
             HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                     [browser, outcome](HRESULT result, ICoreWebView2Environment* environment) {
                       browser->environment = environment;
                       *outcome = result;
                     }));
  for (MSG message; SUCCEEDED(started) && !*outcome && GetMessageW(&message, nullptr, 0, 0) > 0;) {
    DispatchMessageW(&message);
  }
  if (!browser->environment) {
    return fail("The WebView2 Runtime could not be started: {}",
                OsError{static_cast<int>(outcome->value_or(started))});
  }
  return {};
}

}  // namespace

Result<ViewFactory> start_web_views(Page page, const Path& data_folder) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const auto browser = std::make_shared<Browser>(Browser{std::move(page)});
  MUREL_TRY(create_environment(browser, data_folder));
  return [browser](HWND window, const WindowSpec& spec,
                   const WindowCallbacks& callbacks) -> Result<std::unique_ptr<WindowView>> {
    auto view = std::make_unique<WebView2>(browser, window, spec, callbacks);
    if (const HRESULT started = view->start(); FAILED(started)) {
      return fail(OsError{static_cast<int>(started)}.text());
    }
    return view;
  };
}

}  // namespace murel
