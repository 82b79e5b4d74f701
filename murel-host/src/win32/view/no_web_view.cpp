#include "win32/view/web_view.h"

namespace murel {

Result<ViewFactory> start_web_views(Page /*page*/, const Path& /*data_folder*/) {
  return fail(
      "This copy of Murel was built without the WebView2 SDK, so it cannot show its page. "
      "Build it with MUREL_WEBVIEW2_SDK naming the unpacked SDK.");
}

}  // namespace murel
