// A connection to the X server of its own, apart from the window toolkit's. It speaks XCB, which
// any thread may use and which, unlike Xlib, does not end the process when a window has gone.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace murel {

struct FreeXReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using XReply = std::unique_ptr<T, FreeXReply>;

class XConnection {
 public:
  // Null without a display, or with one that lacks XInput 2.2 or XFixes 5.
  static std::shared_ptr<XConnection> open();
  XConnection(xcb_connection_t* connection, xcb_window_t root)
      : connection_(connection), root_(root) {}
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  ~XConnection() { xcb_disconnect(connection_); }

  xcb_connection_t* get() const { return connection_; }
  xcb_window_t root() const { return root_; }

  // Waits for a request's reply; null when it failed.
  template <class Reply, class Cookie>
  XReply<Reply> reply(Reply* (*fetch)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                      Cookie cookie) const {
    xcb_generic_error_t* error = nullptr;
    XReply<Reply> answer(fetch(connection_, cookie, &error));
    std::free(error);
    return answer;
  }

  // Waits until a checked request without a reply has been carried out.
  bool succeeded(xcb_void_cookie_t cookie) const {
    return !XReply<xcb_generic_error_t>(xcb_request_check(connection_, cookie));
  }

 private:
  xcb_connection_t* const connection_;
  const xcb_window_t root_;
};

}  // namespace murel
