// A GTK window filled by a WebKit view of the embedded page.
#pragma once

#include <webkit2/webkit2.h>

#include "host/backend.h"
#include "host/page.h"

namespace murel {

std::unique_ptr<NativeWindow> make_webkit_window(WebKitWebContext* context, const Page& page,
                                                 const WindowSpec& spec, WindowCallbacks callbacks);

}  // namespace murel
