#include "pal/pointer.h"

#include <xcb/xfixes.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/numbers.h"
#include "linux/x_raw_mouse.h"

namespace murel {
namespace {

constexpr const char* kNoDisplay = "there is no X11 display with XInput 2.2";

class XPointer final : public PointerSystem {
 public:
  std::optional<ScreenRect> client_area(WindowId window) override {
    const XConnection* const x = window != 0 ? connection() : nullptr;
    return x != nullptr ? area_of(*x, static_cast<xcb_window_t>(window)) : std::nullopt;
  }

  // X11 has one scale for all monitors, so device pixels stay what they are.
  uint32_t dpi(WindowId /*window*/) override { return kStandardDpi; }

  // The toolkit gives the focus to a child of its window; what the window manager calls active is
  // the window itself.
  WindowId foreground_window() override {
    const XConnection* const x = connection();
    if (x == nullptr) {
      return 0;
    }
    constexpr std::string_view kName = "_NET_ACTIVE_WINDOW";
    const auto name =
        x->reply(xcb_intern_atom_reply, xcb_intern_atom(x->get(), 1, kName.size(), kName.data()));
    const auto active = x->reply(
        xcb_get_property_reply,
        xcb_get_property(x->get(), 0, x->root(), name ? name->atom : 0, XCB_ATOM_WINDOW, 0, 1));
    return active && active->format == 32 && active->value_len == 1
               ? *static_cast<const xcb_window_t*>(xcb_get_property_value(active.get()))
               : 0;
  }

  // By four barriers: a grab would confine the pointer too, but take its events from the page.
  Result<> clip(std::optional<ScreenRect> rect) override {
    const std::lock_guard lock(clip_mutex_);
    for (const xcb_xfixes_barrier_t barrier : std::exchange(barriers_, {})) {
      x_->succeeded(xcb_xfixes_delete_pointer_barrier_checked(x_->get(), barrier));
    }
    clip_.reset();
    if (!rect) {
      return {};
    }
    const std::optional<ScreenRect> screen = whole_screen();
    if (!screen) {
      return fail(kNoDisplay);
    }
    const ScreenRect inside{std::max(rect->left, 0), std::max(rect->top, 0),
                            std::min(rect->right, screen->right),
                            std::min(rect->bottom, screen->bottom)};
    if (!inside.is_valid() || !fence_in(inside, *screen)) {
      return fail("the pointer cannot be confined to that rectangle");
    }
    clip_ = rect;
    if (const std::optional<ScreenPoint> point = position()) {
      move_to({std::clamp(point->x, inside.left, inside.right - 1),
               std::clamp(point->y, inside.top, inside.bottom - 1)});
    }
    return {};
  }

  std::optional<ScreenRect> current_clip() override {
    const std::lock_guard lock(clip_mutex_);
    return clip_ ? clip_ : whole_screen();
  }

  std::optional<ScreenPoint> position() override {
    const XConnection* const x = connection();
    const auto pointer =
        x != nullptr ? x->reply(xcb_query_pointer_reply, xcb_query_pointer(x->get(), x->root()))
                     : nullptr;
    return pointer ? std::optional(ScreenPoint{pointer->root_x, pointer->root_y}) : std::nullopt;
  }

  void move_to(ScreenPoint point) override {
    if (const XConnection* const x = connection()) {
      x->succeeded(xcb_warp_pointer_checked(x->get(), XCB_NONE, x->root(), 0, 0, 0, 0,
                                            saturating_cast<int16_t>(point.x),
                                            saturating_cast<int16_t>(point.y)));
    }
  }

  Result<std::unique_ptr<RawMouse>> open_raw_mouse(const std::string& /*window_class*/,
                                                   WindowId target) override {
    if (target == 0) {
      return fail("the window is not on a display");
    }
    // A connection of its own: a reply that another thread waits for would swallow the wake-up.
    std::shared_ptr<XConnection> x = XConnection::open();
    if (!x) {
      return fail(kNoDisplay);
    }
    return make_x_raw_mouse(std::move(x), static_cast<xcb_window_t>(target), registration_);
  }

  Result<> unregister_raw_mouse() override {
    registration_.end();
    return {};
  }

 private:
  const XConnection* connection() {
    std::call_once(connected_, [this] { x_ = XConnection::open(); });
    return x_.get();
  }

  static std::optional<ScreenRect> area_of(const XConnection& x, xcb_window_t window) {
    const auto size = x.reply(xcb_get_geometry_reply, xcb_get_geometry(x.get(), window));
    const auto origin = x.reply(xcb_translate_coordinates_reply,
                                xcb_translate_coordinates(x.get(), window, x.root(), 0, 0));
    if (!size || !origin) {
      return std::nullopt;
    }
    return ScreenRect{origin->dst_x, origin->dst_y, origin->dst_x + size->width,
                      origin->dst_y + size->height};
  }

  std::optional<ScreenRect> whole_screen() {
    const XConnection* const x = connection();
    return x != nullptr ? area_of(*x, x->root()) : std::nullopt;
  }

  // Each barrier spans the screen, or a fast diagonal move could slip out at a corner; and each
  // lets the pointer in.
  bool fence_in(const ScreenRect& rect, const ScreenRect& screen) {
    return add_barrier({rect.left, 0, rect.left, screen.bottom},
                       XCB_XFIXES_BARRIER_DIRECTIONS_POSITIVE_X) &&
           add_barrier({rect.right, 0, rect.right, screen.bottom},
                       XCB_XFIXES_BARRIER_DIRECTIONS_NEGATIVE_X) &&
           add_barrier({0, rect.top, screen.right, rect.top},
                       XCB_XFIXES_BARRIER_DIRECTIONS_POSITIVE_Y) &&
           add_barrier({0, rect.bottom, screen.right, rect.bottom},
                       XCB_XFIXES_BARRIER_DIRECTIONS_NEGATIVE_Y);
  }

  bool add_barrier(const ScreenRect& line, uint32_t passable) {
    const auto at = [](int32_t coordinate) { return static_cast<uint16_t>(coordinate); };
    return x_->succeeded(xcb_xfixes_create_pointer_barrier_checked(
        x_->get(), barriers_.emplace_back(xcb_generate_id(x_->get())), x_->root(), at(line.left),
        at(line.top), at(line.right), at(line.bottom), passable, 0, nullptr));
  }

  std::once_flag connected_;
  std::shared_ptr<XConnection> x_;
  std::mutex clip_mutex_;
  std::optional<ScreenRect> clip_;
  std::vector<xcb_xfixes_barrier_t> barriers_;
  XRawRegistration registration_;
};

}  // namespace

std::unique_ptr<PointerSystem> PointerSystem::of_system() { return std::make_unique<XPointer>(); }

}  // namespace murel
