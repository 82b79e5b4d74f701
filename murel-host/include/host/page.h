// The page that is carried inside the executable, and all that a web view must do to show it
// safely. Shared by every web view, so that each back end is only glue. For the window thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murel {

struct PageFile {
  std::string_view name;
  std::string_view brotli_bytes;
};

struct PageResponse {
  int status = 404;
  std::string content_type = "text/plain";
  std::string body{};
};

class Page {
 public:
  // The page may talk to the application's own WebSocket servers, and to nothing else.
  static constexpr const char* kContentSecurityPolicy =
      "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
      "connect-src 'self' ws://127.0.0.1:*; base-uri 'none'; form-action 'none'";

  // Where this system's web view serves the page from, and so the origin that the page's own
  // requests carry. On Windows plain http, so that the page may open ws://; a name under
  // "localhost" is a secure context all the same.
#ifdef _WIN32
  static constexpr std::string_view kOwnOrigin = "http://murel.localhost";
#else
  static constexpr std::string_view kOwnOrigin = "murel://localhost";
#endif

  // `origin` has no slash at its end: "murel://localhost".
  Page(std::string origin, std::vector<PageFile> files);

  std::string start_url() const { return origin_ + "/index.html"; }
  // A view may go to, and take commands from, only an address for which this holds.
  bool owns(std::string_view url) const;
  PageResponse serve(std::string_view url) const;

  // To run before the page's own script. It defines `murelHost`, whose `post` calls
  // `post_function`.
  static std::string bridge_script(std::string_view window_label, std::string_view post_function);
  // Hands the page one message, as the event "murel-message" of its window.
  static std::string delivery_script(std::string_view message);

 private:
  std::string origin_;
  std::vector<PageFile> files_;
};

}  // namespace murel
