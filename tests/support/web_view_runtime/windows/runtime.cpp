// A stand-in for the WebView2 runtime, behind the loader's two functions. It behaves as the
// runtime documents: its objects belong to the thread that made the environment, and every
// callback comes later, through that thread's message loop; a page's files are asked for through
// WebResourceRequested, and a response set in the handler is used once it returns; the scripts
// that the host runs are noted, a hung page's once it answers. Its page runs no script: it does
// what the test appends to the page file, as the page's own script would.
#include <objbase.h>
#include <wrl/client.h>
//
#include <algorithm>
#include <deque>
#include <regex>

#include "base/text.h"
#include "tests/support/web_view_runtime/runtime_files.h"
#include "win32/view/webview2_interfaces.h"

namespace murel::test {
namespace {

using Microsoft::WRL::ComPtr;

constexpr UINT kJobMessage = WM_APP;
constexpr UINT_PTR kPageTimer = 1;
constexpr UINT_PTR kDelayTimer = 2;

// A COM object of one interface, counted. The interface is a private base: nobody deletes the
// object through it. A derived class that names its own interface writes it with "::".
template <class Interface>
class Object : private Interface {
 public:
  Interface* get() { return this; }
  // For an object that this runtime made.
  static Object* of(Interface* object) { return static_cast<Object*>(object); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    *object = id == IID_IUnknown || answers(id) ? static_cast<Interface*>(this) : nullptr;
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

 protected:
  Object() = default;
  virtual ~Object() = default;
  virtual bool answers(REFIID id) const = 0;

 private:
  ULONG references_ = 0;
};

template <class Interface>
ComPtr<Interface> hold(Interface* object) {
  return ComPtr<Interface>(object);
}

template <class Made, class... Args>
ComPtr<Made> make(Args&&... args) {
  return ComPtr<Made>(new Made(std::forward<Args>(args)...));
}

// A text handed to the caller, who frees it with CoTaskMemFree.
HRESULT give_text(const std::string& text, LPWSTR* out) {
  const std::wstring wide = to_wide(text);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  if (*out == nullptr) {
    return E_OUTOFMEMORY;
  }
  std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, *out);
  return S_OK;
}

std::string narrow(LPCWSTR text) { return text != nullptr ? from_wide(text) : ""; }

Path own_path() {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&own_path), &self);
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size())));
  return Path(path);
}

class View;

// The runtime of this process: its files, its jobs for the message loop and its views.
class Runtime {
 public:
  static Runtime& get() {
    static Runtime runtime;
    return runtime;
  }

  const RuntimeAct& act() const { return act_; }
  RuntimeAct& act() { return act_; }

  void note(RuntimeNote note) const {
    auto file = File::open(notes_file(loader_), File::Mode::append);
    if (file) {
      ignore_error(file->write(to_json(note).dump() + '\n'),
                   "a note that is lost fails the test that looks for it");
    }
  }

  // Runs `job` from the message loop of the thread that made the environment.
  void later(std::function<void()> job) {
    jobs_.push_back(std::move(job));
    PostMessageW(mailbox_, kJobMessage, 0, 0);
  }

  // Runs `job` once the thread has been idle for a while, after any quit message.
  void after_a_while(std::function<void()> job) {
    delayed_ = std::move(job);
    SetTimer(mailbox_, kDelayTimer, 200, nullptr);
  }

  void add(View* view) { views_.push_back(view); }
  void remove(View* view) { std::erase(views_, view); }

 private:
  Runtime() : loader_(own_path()) {
    act_ = from_json_text<RuntimeAct>(read_file(act_file(loader_)).value_or("{}"))
               .value_or(RuntimeAct{});
    const WNDCLASSW mailbox_class{.lpfnWndProc = &Runtime::on_message,
                                  .hInstance = GetModuleHandleW(nullptr),
                                  .lpszClassName = L"MurelStandInRuntime"};
    RegisterClassW(&mailbox_class);
    mailbox_ = CreateWindowExW(0, mailbox_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, mailbox_class.hInstance, nullptr);
    SetTimer(mailbox_, kPageTimer, 10, nullptr);
  }

  static LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kJobMessage) {
      get().run_job();
      return 0;
    }
    if (message == WM_TIMER && wparam == kPageTimer) {
      get().tick();
      return 0;
    }
    if (message == WM_TIMER && wparam == kDelayTimer) {
      KillTimer(window, kDelayTimer);
      get().later(std::exchange(get().delayed_, nullptr));
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void run_job() {
    if (!jobs_.empty()) {
      const std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      job();
    }
  }

  // Takes up the page's new actions, and does those whose window is ready.
  void tick();
  void look_at_boxes();

  const Path loader_;
  RuntimeAct act_;
  HWND mailbox_ = nullptr;
  std::deque<std::function<void()>> jobs_;
  std::function<void()> delayed_;
  std::vector<View*> views_;
  size_t page_read_ = 0;
  std::vector<HWND> boxes_seen_;
  std::vector<PageAction> pending_;
};

// The handlers of one event of a view.
template <class Handler>
class Handlers {
 public:
  void add(Handler* handler, EventRegistrationToken* token) {
    token->value = ++last_token_;
    handlers_.emplace_back(handler);
  }
  void clear() { handlers_.clear(); }
  template <class... Args>
  void raise(Args... args) const {
    // A copy: a handler may close the view.
    for (const std::vector copy = handlers_; const ComPtr<Handler>& handler : copy) {
      handler->Invoke(args...);
    }
  }

 private:
  std::vector<ComPtr<Handler>> handlers_;
  int64_t last_token_ = 0;
};

class Response final : public Object<ICoreWebView2WebResourceResponse> {
 public:
  Response(int status, std::string reason, std::string headers, std::string body)
      : status_(status),
        reason_(std::move(reason)),
        headers_(std::move(headers)),
        body_(std::move(body)) {}

  RuntimeNote note_for(std::string window, std::string uri) const {
    return {std::move(window), "served", std::move(uri), status_, headers_, body_};
  }
  const std::string& body() const { return body_; }
  int status() const { return status_; }

 private:
  bool answers(REFIID id) const override { return id == IID_ICoreWebView2WebResourceResponse; }

  int status_;
  std::string reason_;
  std::string headers_;
  std::string body_;
};

class Request final : public Object<ICoreWebView2WebResourceRequest> {
 public:
  explicit Request(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }

 private:
  bool answers(REFIID id) const override { return id == IID_ICoreWebView2WebResourceRequest; }
  std::string uri_;
};

class ResourceRequested final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit ResourceRequested(std::string uri) : request_(make<Request>(std::move(uri))) {}

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    if (Runtime::get().act().requests_unreadable) {
      *request = nullptr;
      return E_FAIL;
    }
    return request_->QueryInterface(IID_ICoreWebView2WebResourceRequest,
                                    reinterpret_cast<void**>(request));
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = static_cast<Response*>(Response::of(response));
    return S_OK;
  }
  const ComPtr<Response>& response() const { return response_; }

 private:
  bool answers(REFIID id) const override {
    return id == IID_ICoreWebView2WebResourceRequestedEventArgs;
  }
  ComPtr<Request> request_;
  ComPtr<Response> response_;
};

class MessageReceived final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageReceived(std::string source, std::string text)
      : source_(std::move(source)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    return give_text(source_, source);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    return give_text(text_, text);
  }

 private:
  bool answers(REFIID id) const override {
    return id == IID_ICoreWebView2WebMessageReceivedEventArgs;
  }
  std::string source_;
  std::string text_;
};

class NavigationStarting final : public Object<ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationStarting(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancelled_ = cancel != FALSE;
    return S_OK;
  }
  bool cancelled() const { return cancelled_; }

 private:
  bool answers(REFIID id) const override {
    return id == IID_ICoreWebView2NavigationStartingEventArgs;
  }
  std::string uri_;
  bool cancelled_ = false;
};

class NewWindowRequested final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  bool handled() const { return handled_; }

 private:
  bool answers(REFIID id) const override {
    return id == IID_ICoreWebView2NewWindowRequestedEventArgs;
  }
  bool handled_ = false;
};

class ProcessFailed final : public Object<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailed(int kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind_);
    return S_OK;
  }

 private:
  bool answers(REFIID id) const override { return id == IID_ICoreWebView2ProcessFailedEventArgs; }
  int kind_;
};

class Settings final : public Object<ICoreWebView2Settings3> {
 public:
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL) override { return S_OK; }

 private:
  bool answers(REFIID id) const override {
    return id == IID_ICoreWebView2Settings || id == IID_ICoreWebView2Settings3;
  }
};

class Environment;

class View final : public Object<ICoreWebView2> {
 public:
  View(ComPtr<Environment> environment, HWND parent)
      : environment_(std::move(environment)), parent_(parent) {
    Runtime::get().add(this);
  }
  ~View() override { Runtime::get().remove(this); }

  ::ICoreWebView2* self() { return get(); }
  const std::string& label() const { return label_; }
  bool loaded() const { return loaded_; }
  bool closed() const { return closed_; }

  // Close on the controller drops every handler, and the page with them.
  void close() {
    resources_.clear();
    messages_.clear();
    navigations_.clear();
    new_windows_.clear();
    failures_.clear();
    loaded_ = false;
    closed_ = true;
    Runtime::get().note({.window = label_, .event = "closed"});
    // A runtime may finish what was pending as it closes.
    for (const auto& handler : std::exchange(scripts_pending_, {})) {
      handler->Invoke(S_OK, L"1");
    }
    // A hung page's scripts never run.
    for (const auto& [script, handler] : std::exchange(held_scripts_, {})) {
      if (handler) {
        handler->Invoke(E_ABORT, nullptr);
      }
    }
  }

  // Notes the first time that its window is on the screen.
  void look() {
    if (!shown_ && !closed_ && IsWindowVisible(GetAncestor(parent_, GA_ROOT)) != FALSE) {
      shown_ = true;
      Runtime::get().note({.window = label_, .event = "shown"});
    }
  }

  void perform(const PageAction& action);

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    return make<Settings>()->QueryInterface(IID_ICoreWebView2Settings,
                                            reinterpret_cast<void**>(settings));
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (closed_) {
      Runtime::get().note({.window = label_, .event = "used-after-close", .uri = narrow(uri)});
      return E_FAIL;
    }
    Runtime::get().later([self = ComPtr<View>(this), uri = narrow(uri)] { self->go(uri); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                         EventRegistrationToken* token) override {
    navigations_.add(handler, token);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    failures_.add(handler, token);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    // The host's bridge defines window.murelHost, which names the window.
    static const std::regex kBridge(
        R"re(^window\.murelHost = Object\.freeze\(\{label: "([^"]*)", post: \(text\) => window\.chrome\.webview\.postMessage\(text\)\}\);$)re");
    const HRESULT result = static_cast<HRESULT>(Runtime::get().act().script_error);
    const std::string text = narrow(script);
    std::smatch found;
    if (std::regex_search(text, found, kBridge)) {
      label_ = found[1].str();
      bridge_added_ = SUCCEEDED(result);
    }
    const std::string& answer = Runtime::get().act().script_answer;
    if (answer == "on close") {
      scripts_pending_.push_back(hold(handler));
      return S_OK;
    }
    if (answer == "never") {
      return S_OK;
    }
    Runtime::get().later([handler = hold(handler), result] {
      handler->Invoke(result, SUCCEEDED(result) ? L"1" : nullptr);
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (hung_) {
      held_scripts_.emplace_back(narrow(script), handler);
    } else {
      run_script(narrow(script), handler);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) override {
    messages_.add(handler, token);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                         EventRegistrationToken* token) override {
    new_windows_.add(handler, token);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                           EventRegistrationToken* token) override {
    if (const auto error = static_cast<HRESULT>(Runtime::get().act().request_handler_error);
        FAILED(error)) {
      return error;
    }
    resources_.add(handler, token);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    if (const auto error = static_cast<HRESULT>(Runtime::get().act().filter_error); FAILED(error)) {
      return error;
    }
    filters_.push_back(narrow(uri));
    return S_OK;
  }

 private:
  bool answers(REFIID id) const override { return id == IID_ICoreWebView2; }

  // A navigation that the host or the page began.
  void go(const std::string& uri) {
    const auto starting = make<NavigationStarting>(uri);
    navigations_.raise(self(), starting->get());
    if (starting->cancelled()) {
      Runtime::get().note({.window = label_, .event = "cancelled", .uri = uri});
      return;
    }
    Runtime::get().note({.window = label_, .event = "navigated", .uri = uri});
    loaded_ = false;
    const ComPtr<Response> document = fetch(uri);
    if (!document || document->status() != 200) {
      return;
    }
    // The document's own files, as a browser asks for them while it reads the document.
    static const std::regex kLinked(R"re((?:src|href)="([^":]+)")re");
    const std::string& body = document->body();
    for (std::sregex_iterator found(body.begin(), body.end(), kLinked), end; found != end;
         ++found) {
      fetch(uri.substr(0, uri.rfind('/') + 1) + (*found)[1].str());
    }
    run_document_scripts();
  }

  ComPtr<Response> fetch(const std::string& uri) {
    const bool filtered = std::ranges::any_of(filters_, [&](const std::string& filter) {
      return filter == "*" || uri.starts_with(filter.substr(0, filter.find('*')));
    });
    // Raised for these schemes only.
    const bool web =
        uri.starts_with("http:") || uri.starts_with("https:") || uri.starts_with("file:");
    if (filtered && web) {
      const auto requested = make<ResourceRequested>(uri);
      resources_.raise(self(), requested->get());
      if (requested->response()) {
        Runtime::get().note(requested->response()->note_for(label_, uri));
        return requested->response();
      }
    }
    // It would go out to the network.
    Runtime::get().note({.window = label_, .event = "unanswered", .uri = uri});
    return nullptr;
  }

  void run_script(const std::string& script,
                  ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler) {
    if (!closed_) {
      Runtime::get().note({.window = label_, .event = "script", .text = script});
    }
    if (handler) {
      Runtime::get().later([handler = std::move(handler)] { handler->Invoke(S_OK, L"null"); });
    }
  }

  // The page's own script would find window.murelHost defined, or not.
  void run_document_scripts() {
    bridged_ = bridge_added_;
    loaded_ = true;
    Runtime::get().note({.window = label_, .event = bridged_ ? "loaded" : "no-bridge"});
  }

  const ComPtr<Environment> environment_;
  const HWND parent_;
  std::string label_;
  std::vector<std::string> filters_;
  bool bridge_added_ = false;
  bool loaded_ = false;
  bool bridged_ = false;
  bool shown_ = false;
  bool closed_ = false;
  bool hung_ = false;
  std::vector<std::pair<std::string, ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>>>
      held_scripts_;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> resources_;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> messages_;
  Handlers<ICoreWebView2NavigationStartingEventHandler> navigations_;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_windows_;
  Handlers<ICoreWebView2ProcessFailedEventHandler> failures_;
  std::vector<ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>>
      scripts_pending_;

  friend class Runtime;
};

void View::perform(const PageAction& action) {
  if (action.action == "post") {
    // window.murelHost.post, which the page's script calls; without the bridge it throws.
    if (bridged_) {
      messages_.raise(self(), make<MessageReceived>(action.uri, action.text)->get());
    }
  } else if (action.action == "navigate") {
    go(action.uri);
  } else if (action.action == "open") {
    const auto requested = make<NewWindowRequested>();
    new_windows_.raise(self(), requested->get());
    Runtime::get().note({.window = label_,
                         .event = "new-window",
                         .uri = action.uri,
                         .text = requested->handled() ? "handled" : "opened"});
  } else if (action.action == "crash") {
    hung_ = hung_ || action.kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
    failures_.raise(self(), make<ProcessFailed>(action.kind)->get());
  } else if (action.action == "hang") {
    hung_ = true;
    Runtime::get().note({.window = label_, .event = "hung"});
  } else if (action.action == "answer") {
    hung_ = false;
    for (auto& [script, handler] : std::exchange(held_scripts_, {})) {
      run_script(script, std::move(handler));
    }
  } else if (action.action == "close") {
    PostMessageW(GetAncestor(parent_, GA_ROOT), WM_CLOSE, 0, 0);
  }
}

class Controller final : public Object<ICoreWebView2Controller4> {
 public:
  explicit Controller(ComPtr<View> view) : view_(std::move(view)) {}

  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    view_->close();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    return view_->QueryInterface(IID_ICoreWebView2, reinterpret_cast<void**>(view));
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL) override { return S_OK; }

 private:
  bool answers(REFIID id) const override {
    return id == IID_ICoreWebView2Controller || id == IID_ICoreWebView2Controller4;
  }
  const ComPtr<View> view_;
};

class Environment final : public Object<ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (Runtime::get().act().controller_never_made) {
      return S_OK;
    }
    Runtime::get().later([self = ComPtr<Environment>(this), parent, handler = hold(handler)] {
      RuntimeAct& act = Runtime::get().act();
      if (act.controller_failures > 0) {
        --act.controller_failures;
        Runtime::get().note({.event = "controller", .text = "failed"});
        handler->Invoke(static_cast<HRESULT>(act.controller_error), nullptr);
        return;
      }
      const auto controller = make<Controller>(make<View>(self, parent));
      Runtime::get().note({.event = "controller", .text = "made"});
      handler->Invoke(S_OK, controller->get());
    });
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    *response = nullptr;
    if (content != nullptr && Runtime::get().act().bodies_fail) {
      return E_OUTOFMEMORY;
    }
    std::string body;
    if (content != nullptr) {
      std::array<char, 4096> buffer{};
      for (ULONG read = 0;
           SUCCEEDED(content->Read(buffer.data(), buffer.size(), &read)) && read > 0;) {
        body.append(buffer.data(), read);
      }
    }
    return make<Response>(status, narrow(reason), narrow(headers), std::move(body))
        ->QueryInterface(IID_ICoreWebView2WebResourceResponse, reinterpret_cast<void**>(response));
  }

 private:
  bool answers(REFIID id) const override { return id == IID_ICoreWebView2Environment; }
};

// The message boxes of this thread, which show while their own loop runs.
std::vector<HWND> message_boxes() {
  std::vector<HWND> boxes;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM found) {
        std::array<wchar_t, 16> name{};
        GetClassNameW(window, name.data(), static_cast<int>(name.size()));
        if (std::wstring_view(name.data()) == L"#32770" && IsWindowVisible(window) != FALSE) {
          reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&boxes));
  return boxes;
}

// The longest text of its controls: the message, not the button.
std::string text_of_box(HWND box) {
  std::string longest;
  EnumChildWindows(
      box,
      [](HWND control, LPARAM found) {
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
        text.resize(static_cast<size_t>(
            GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
        auto& longest_so_far = *reinterpret_cast<std::string*>(found);
        if (from_wide(text).size() > longest_so_far.size()) {
          longest_so_far = from_wide(text);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&longest));
  return longest;
}

void Runtime::look_at_boxes() {
  for (const HWND box : message_boxes()) {
    if (std::ranges::find(boxes_seen_, box) == boxes_seen_.end()) {
      boxes_seen_.push_back(box);
      note({.event = "message-box", .text = text_of_box(box)});
    }
    // The player reads it and presses OK.
    if (!pending_.empty() && pending_.front().action == "dismiss") {
      pending_.erase(pending_.begin());
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  }
}

void Runtime::tick() {
  for (View* view : views_) {
    view->look();
  }
  look_at_boxes();
  const std::string text = read_file(page_file(loader_)).value_or("");
  // Only whole lines: the test may be writing the last one.
  for (size_t end; (end = text.find('\n', page_read_)) != std::string::npos; page_read_ = end + 1) {
    if (auto action = from_json_text<PageAction>(text.substr(page_read_, end - page_read_))) {
      pending_.push_back(std::move(*action));
    }
  }
  // In order, each once its window's page has loaded.
  while (!pending_.empty()) {
    const PageAction& next = pending_.front();
    // The player may close a window whose page never came.
    const bool needs_page = next.action != "close";
    const auto view = std::ranges::find_if(views_, [&](const View* candidate) {
      return !candidate->closed() && candidate->label() == next.window &&
             (candidate->loaded() || !needs_page);
    });
    if (view == views_.end()) {
      break;
    }
    const PageAction action = pending_.front();
    pending_.erase(pending_.begin());
    const ComPtr<View> keep(*view);
    keep->perform(action);
  }
}

}  // namespace
}  // namespace murel::test

using murel::test::Runtime;

STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  Runtime& runtime = Runtime::get();
  if (runtime.act().never_ready) {
    return S_OK;
  }
  auto job = [handler = murel::test::hold(handler)] {
    const auto environment = murel::test::make<murel::test::Environment>();
    Runtime::get().note({.event = "environment"});
    handler->Invoke(S_OK, environment->get());
  };
  if (runtime.act().quit_while_starting) {
    PostQuitMessage(0);
    runtime.after_a_while(std::move(job));
  } else {
    runtime.later(std::move(job));
  }
  return S_OK;
}

STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  const murel::test::RuntimeAct& act = Runtime::get().act();
  *version = nullptr;
  if (act.version_error != 0) {
    return static_cast<HRESULT>(act.version_error);
  }
  return act.version ? murel::test::give_text(*act.version, version) : S_OK;
}
