#include "linux/x_connection.h"

#include <xcb/xfixes.h>
#include <xcb/xinput.h>

namespace murel {

std::shared_ptr<XConnection> XConnection::open() {
  int screen = 0;
  xcb_connection_t* const connection = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (; screen > 0; --screen) {
    xcb_screen_next(&screens);
  }
  auto x = std::make_shared<XConnection>(connection, screens.data->root);
  // The server serves a client only the version that it has asked for.
  const auto input =
      x->reply(xcb_input_xi_query_version_reply, xcb_input_xi_query_version(connection, 2, 2));
  const auto fixes =
      x->reply(xcb_xfixes_query_version_reply, xcb_xfixes_query_version(connection, 5, 0));
  return input && input->minor_version >= 2 && fixes && fixes->major_version >= 5 ? x : nullptr;
}

}  // namespace murel
