#include "base/log.h"
#include "base/thread.h"
#include "host/desktop.h"
#include "webkit/webkit_window.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::host"};
// That of Page::kOwnOrigin.
constexpr const char* kScheme = "murel";
static_assert(Page::kOwnOrigin.starts_with("murel://"));

void serve_request(WebKitURISchemeRequest* request, void* page) {
  PageResponse served{.status = 500};
  if (const Result<> ran = catch_faults([&] {
        served = static_cast<const Page*>(page)->serve(webkit_uri_scheme_request_get_uri(request));
      });
      !ran) {
    kLog.error("page request ended by a fault: {}", ran.error());
  }
  GBytes* const bytes = g_bytes_new(served.body.data(), served.body.size());
  GInputStream* const body = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* const response =
      webkit_uri_scheme_response_new(body, static_cast<gint64>(served.body.size()));
  SoupMessageHeaders* const headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", Page::kContentSecurityPolicy);
  soup_message_headers_append(headers, "Content-Type", served.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_content_type(response, served.content_type.c_str());
  webkit_uri_scheme_response_set_status(response, served.status, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(body);
  g_bytes_unref(bytes);
}

WebKitWebContext* make_context(Page& page, const Path& data_folder) {
  WebKitWebsiteDataManager* const data =
      webkit_website_data_manager_new("base-data-directory", data_folder.c_str(),
                                      "base-cache-directory", data_folder.c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY,
                                                         nullptr);
  WebKitWebContext* const context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, kScheme, serve_request, &page, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), kScheme);
  return context;
}

// A source that fires once after it has been made ready, which any thread may do.
GSource* make_wake_source() {
  static GSourceFuncs functions{.dispatch = [](GSource* source, GSourceFunc callback, void* data) {
    g_source_set_ready_time(source, -1);
    return callback(data);
  }};
  GSource* const source = g_source_new(&functions, sizeof(GSource));
  g_source_attach(source, nullptr);
  return source;
}

class WebKitSystem final : public WindowSystem {
 public:
  WebKitSystem(std::vector<PageFile> files, const Path& data_folder)
      : page_(std::string(Page::kOwnOrigin), std::move(files)),
        context_(make_context(page_, data_folder)) {
    g_source_set_callback(wake_, call, &on_wake_, nullptr);
  }

  ~WebKitSystem() override {
    g_source_destroy(wake_);
    g_source_unref(wake_);
    g_object_unref(context_);
  }

  Result<std::unique_ptr<NativeWindow>> create(const WindowSpec& spec,
                                               WindowCallbacks callbacks) override {
    return make_webkit_window(context_, page_, keys_down_, spec, std::move(callbacks));
  }

  void run(const std::function<void()>& on_wake) override {
    on_wake_ = on_wake;
    wake();
    gtk_main();
    on_wake_ = nullptr;
  }

  void quit() override { gtk_main_quit(); }
  void wake() override { g_source_set_ready_time(wake_, 0); }

 private:
  using Callback = std::function<void()>;

  static gboolean call(void* callback) {
    if (const Callback& function = *static_cast<Callback*>(callback)) {
      function();
    }
    return G_SOURCE_CONTINUE;
  }

  Page page_;
  WebKitWebContext* const context_;
  KeysDown keys_down_;
  Callback on_wake_;
  GSource* const wake_ = make_wake_source();
};

}  // namespace

Result<HostBackend> make_desktop_backend(std::vector<PageFile> page, const Path& data_folder) {
  // The mouse capture speaks XInput2, so under Wayland the windows must be XWayland's.
  gdk_set_allowed_backends("x11");
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    return fail("Murel needs an X11 display, and none could be opened. Check DISPLAY.");
  }
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  return HostBackend{std::make_unique<WebKitSystem>(std::move(page), data_folder)};
}

// The log on standard error has said it, and there may be no display to say it on.
void show_startup_failure(const std::string& /*reason*/) {}

}  // namespace murel
