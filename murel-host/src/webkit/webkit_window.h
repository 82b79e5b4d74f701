// A GTK window filled by a WebKit view of the embedded page, and the record of keys that its
// windows share. GTK's thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <array>
#include <cstdint>

#include "host/backend.h"
#include "host/page.h"

namespace murel {

// Which of the program's windows saw each key go down and not yet up, by X11 key code. A key
// held as the focus moves on goes on in the window that takes the focus: X11 gives it the key's
// repeats, which look like a first press, and then its release, which on a focused button is a
// click. A window passes on only the keys that went down in it.
class KeysDown {
 public:
  // Never reused, so that a key held by a window that went stays held elsewhere.
  uint64_t new_window() { return ++last_window_; }

  bool passes_press(uint64_t window, uint16_t code);
  bool passes_release(uint64_t window, uint16_t code);

  // A key let go in another program's window comes back to none of ours. Only keys that went
  // down in other windows are forgotten, and only entries: a press in this one is never taken
  // for a key held elsewhere, and a release of its own still on its way finds its entry. `down`
  // is the keyboard's state as X11 gives it, a bit for each key code.
  void forget_released(uint64_t window, const std::array<char, 32>& down);

 private:
  // No window has the key.
  static constexpr uint64_t kNone = 0;

  // X11 key codes are below 256.
  std::array<uint64_t, 256> by_code_{};
  uint64_t last_window_ = kNone;
};

// `keys_down` outlives the window.
std::unique_ptr<NativeWindow> make_webkit_window(WebKitWebContext* context, const Page& page,
                                                 KeysDown& keys_down, const WindowSpec& spec,
                                                 WindowCallbacks callbacks);

}  // namespace murel
