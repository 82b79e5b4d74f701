#include "webkit/webkit_window.h"

#include <array>
#include <cstdint>

#include "base/log.h"
#include "base/thread.h"
#include "window_size.h"
// Last: Xlib defines common words as macros.
#include <gdk/gdkx.h>

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::host"};

// The one catch at the top of a GTK callback.
void run_callback(std::string_view what, const std::function<void()>& work) {
  if (const Result<> ran = catch_faults(work); !ran) {
    kLog.error("window {} ended by a fault: {}", what, ran.error());
  }
}

class WebKitWindow final : public NativeWindow {
 public:
  WebKitWindow(WebKitWebContext* context, const Page& page, KeysDown& keys_down,
               const WindowSpec& spec, WindowCallbacks callbacks)
      : page_(page),
        keys_down_(keys_down),
        minimum_size_(spec.minimum_size),
        callbacks_(std::move(callbacks)),
        window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
        view_(WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context))) {
    set_up_view(spec);
    set_up_window(spec);
    webkit_web_view_load_uri(view_, page_.start_url().c_str());
  }

  ~WebKitWindow() override {
    alive_.reset();
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }

  NativeWindowHandle handle() const override { return gdk_x11_window_get_xid(surface()); }
  bool is_visible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE; }
  double scale_factor() const override { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

  PhysicalSize inner_size() const override {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window_, &width, &height);
    return to_physical({static_cast<double>(width), static_cast<double>(height)}, {},
                       scale_factor());
  }

  // GTK counts in logical pixels.
  void set_size(LogicalSize size) override {
    const auto [width, height] = to_physical(size, minimum_size_, 1);
    gtk_window_resize(window_, width, height);
  }

  void show() override { gtk_widget_show(GTK_WIDGET(window_)); }

  void focus() override {
    // Presenting would also show a hidden window. The server's time gets past focus-stealing rules.
    if (is_visible()) {
      gtk_window_present_with_time(window_, gdk_x11_get_server_time(surface()));
    }
  }

  void minimize() override { gtk_window_iconify(window_); }

  void toggle_maximize() override {
    (gtk_window_is_maximized(window_) != FALSE ? gtk_window_unmaximize
                                               : gtk_window_maximize)(window_);
  }

  void start_dragging() override {
    const GdkPoint pointer = pointer_position();
    gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, pointer.x, pointer.y, GDK_CURRENT_TIME);
  }

  void start_resizing(WindowEdge edge) override {
    constexpr std::array kEdges{GDK_WINDOW_EDGE_NORTH, GDK_WINDOW_EDGE_NORTH_EAST,
                                GDK_WINDOW_EDGE_EAST,  GDK_WINDOW_EDGE_SOUTH_EAST,
                                GDK_WINDOW_EDGE_SOUTH, GDK_WINDOW_EDGE_SOUTH_WEST,
                                GDK_WINDOW_EDGE_WEST,  GDK_WINDOW_EDGE_NORTH_WEST};
    const GdkPoint pointer = pointer_position();
    gtk_window_begin_resize_drag(window_, kEdges.at(static_cast<size_t>(edge)), GDK_BUTTON_PRIMARY,
                                 pointer.x, pointer.y, GDK_CURRENT_TIME);
  }

  void post_to_page(const std::string& message) override {
    webkit_web_view_evaluate_javascript(view_, Page::delivery_script(message).c_str(), -1, nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  void ask_page(std::function<void()> on_answer) override {
    // WebKit may finish the evaluation as the view goes.
    auto* const asked = new Asked{std::weak_ptr(alive_), std::move(on_answer)};
    webkit_web_view_evaluate_javascript(view_, "0", -1, nullptr, nullptr, nullptr, &on_answered,
                                        asked);
  }

 private:
  struct Asked {
    std::weak_ptr<bool> alive;
    std::function<void()> on_answer;
  };

  static void on_answered(GObject* view, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
    // The outcome of "0" says nothing; that it came does.
    JSCValue* const value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (value != nullptr) {
      g_object_unref(value);
    }
    if (!asked->alive.expired()) {
      run_callback("page answer", asked->on_answer);
    }
  }

  GdkWindow* surface() const { return gtk_widget_get_window(GTK_WIDGET(window_)); }

  void set_up_window(const WindowSpec& spec) {
    const auto [width, height] = to_physical(spec.size, spec.minimum_size, 1);
    const auto [least_width, least_height] = to_physical(spec.minimum_size, {}, 1);
    gtk_window_set_title(window_, spec.title.c_str());
    gtk_window_set_decorated(window_, spec.decorated ? TRUE : FALSE);
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    gtk_window_set_default_size(window_, width, height);
    gtk_widget_set_size_request(GTK_WIDGET(view_), least_width, least_height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    // The window has the key before its view hands it to the page's process.
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(window_, "key-release-event", G_CALLBACK(on_key_release), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    // Gives the window its X11 id while it is still hidden.
    gtk_widget_realize(GTK_WIDGET(window_));
    // All windows have one title; the instance name lets a window manager or a test tell them
    // apart.
    std::string instance = spec.label;
    std::string application = "Murel";
    XClassHint hint{instance.data(), application.data()};
    XSetClassHint(gdk_x11_get_default_xdisplay(), handle(), &hint);
  }

  void set_up_view(const WindowSpec& spec) {
    const GdkRGBA background{spec.background.red / 255.0, spec.background.green / 255.0,
                             spec.background.blue / 255.0, 1};
    webkit_web_view_set_background_color(view_, &background);
    gtk_drag_dest_unset(GTK_WIDGET(view_));
    // Composited, a page is drawn through OpenGL, which on a machine without a graphics card is
    // emulated on the processor: a play window's page then took three to six times the processor
    // time, grew without end and once died in the compositor's thread. Drawn directly, it levels
    // off and stays cheap, and these pages ask for nothing that only compositing draws.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    WebKitUserContentManager* const content = webkit_web_view_get_user_content_manager(view_);
    WebKitUserScript* const bridge = webkit_user_script_new(
        Page::bridge_script(spec.label, "window.webkit.messageHandlers.murel.postMessage").c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
        nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    g_signal_connect(content, "script-message-received::murel", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler(content, "murel");

    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(refuse), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_page_crashed), this);
    g_signal_connect(view_, "notify::is-web-process-responsive",
                     G_CALLBACK(on_responsiveness_changed), this);
  }

  static GdkPoint pointer_position() {
    GdkPoint point{};
    GdkSeat* const seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &point.x, &point.y);
    return point;
  }

  static gboolean refuse() { return TRUE; }

  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, WebKitWindow* self) {
    std::array<char, 32> down{};
    XQueryKeymap(gdk_x11_get_default_xdisplay(), down.data());
    self->keys_down_.forget_released(self->id_, down);
    return FALSE;
  }

  static gboolean on_key_release(GtkWidget*, GdkEventKey* event, WebKitWindow* self) {
    return self->keys_down_.passes_release(self->id_, event->hardware_keycode) ? FALSE : TRUE;
  }

  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, WebKitWindow* self) {
    if (!self->keys_down_.passes_press(self->id_, event->hardware_keycode)) {
      return TRUE;
    }
    if (event->keyval >= GDK_KEY_F1 && event->keyval <= GDK_KEY_F12) {
      const std::string key = fmt::format("F{}", event->keyval - GDK_KEY_F1 + 1);
      run_callback("function key", [&] { self->callbacks_.on_function_key(key); });
    }
    // The page has it too.
    return FALSE;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, WebKitWindow* self) {
    run_callback("close request", self->callbacks_.on_close_requested);
    return TRUE;
  }

  // A page that is gone can release no key, so its window goes too, which lifts every finger.
  static void on_page_crashed(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                              WebKitWindow* self) {
    kLog.error("the page's process ended ({}); closing its window", termination_text(reason));
    run_callback("page end", self->callbacks_.on_page_ended);
  }

  static std::string_view termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
      case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed";
      case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it exceeded its memory limit";
      case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "it was ended";
    }
    return "for an unknown reason";
  }

  // Once hung, the page is marked responsive again when it answers one of WebKit's checks.
  static void on_responsiveness_changed(WebKitWebView* view, GParamSpec*, WebKitWindow* self) {
    const bool responsive = webkit_web_view_get_is_web_process_responsive(view) != FALSE;
    if (!responsive && !self->hung_) {
      self->hung_ = true;
      kLog.warn("the page's process stopped responding");
      run_callback("hung page", self->callbacks_.on_page_unresponsive);
    } else if (responsive && self->hung_) {
      self->hung_ = false;
      kLog.info("the page's process responds again");
      run_callback("page back", self->callbacks_.on_page_responsive);
    }
  }

  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                         WebKitWindow* self) {
    const char* const address = webkit_web_view_get_uri(self->view_);
    const std::unique_ptr<char, decltype(&g_free)> text(
        jsc_value_to_string(webkit_javascript_result_get_js_value(result)), &g_free);
    run_callback("page message", [&] {
      if (text && address != nullptr && self->page_.owns(address)) {
        self->callbacks_.on_page_message(text.get());
      }
    });
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, WebKitWindow* self) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      return FALSE;
    }
    WebKitNavigationAction* const action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const bool allowed =
        type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        self->page_.owns(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    (allowed ? webkit_policy_decision_use : webkit_policy_decision_ignore)(decision);
    return TRUE;
  }

  const Page& page_;
  KeysDown& keys_down_;
  const LogicalSize minimum_size_;
  const WindowCallbacks callbacks_;
  GtkWindow* const window_;
  WebKitWebView* const view_;
  bool hung_ = false;
  const uint64_t id_ = keys_down_.new_window();
  // Until the window goes: an answer that comes later finds it gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>();
};

}  // namespace

bool KeysDown::passes_press(uint64_t window, uint16_t code) {
  if (code >= by_code_.size()) {
    return true;
  }
  uint64_t& held = by_code_[code];
  if (held != kNone && held != window) {
    return false;
  }
  held = window;
  return true;
}

bool KeysDown::passes_release(uint64_t window, uint16_t code) {
  if (code >= by_code_.size()) {
    return true;
  }
  const bool own = by_code_[code] == window;
  by_code_[code] = kNone;
  return own;
}

void KeysDown::forget_released(uint64_t window, const std::array<char, 32>& down) {
  for (size_t code = 0; code < by_code_.size(); ++code) {
    const bool is_down = (static_cast<unsigned char>(down[code / 8]) >> (code % 8)) & 1U;
    if (!is_down && by_code_[code] != window) {
      by_code_[code] = kNone;
    }
  }
}

std::unique_ptr<NativeWindow> make_webkit_window(WebKitWebContext* context, const Page& page,
                                                 KeysDown& keys_down, const WindowSpec& spec,
                                                 WindowCallbacks callbacks) {
  return std::make_unique<WebKitWindow>(context, page, keys_down, spec, std::move(callbacks));
}

}  // namespace murel
