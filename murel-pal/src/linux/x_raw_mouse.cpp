#include "linux/x_raw_mouse.h"

#include <xcb/xinput.h>

#include <array>
#include <map>

#include "base/numbers.h"
#include "base/thread.h"
#include "linux/descriptor.h"

namespace murel {
namespace {

constexpr Duration kGrabRetryInterval = 20ms;

bool select_raw_events(const XConnection& x, uint32_t events) {
  const struct {
    xcb_input_event_mask_t head;
    uint32_t events;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, events};
  return x.succeeded(xcb_input_xi_select_events_checked(x.get(), x.root(), 1, &mask.head));
}

// X counts the wheel's two directions as buttons 4 and 5.
std::optional<RawMouseSample> button_sample(uint32_t x_button, bool pressed) {
  if (x_button == 4 || x_button == 5) {
    const auto delta = static_cast<int16_t>((x_button == 4 ? 1 : -1) * RawMouseSample::kWheelNotch);
    return pressed ? std::optional(RawMouseSample{.button_flags = RawMouseSample::kWheelFlag,
                                                  .wheel_delta = delta})
                   : std::nullopt;
  }
  constexpr std::array<uint32_t, 5> kInFlagOrder{1, 3, 2, 8, 9};
  for (int i = 0; i < std::ssize(kInFlagOrder); ++i) {
    if (kInFlagOrder[i] == x_button) {
      return RawMouseSample{.button_flags = pressed ? RawMouseSample::down_flag(i)
                                                    : RawMouseSample::up_flag(i)};
    }
  }
  return std::nullopt;
}

class XRawMouse final : public RawMouse {
 public:
  XRawMouse(std::shared_ptr<XConnection> x, xcb_window_t target, XRawRegistration& registration)
      : x_(std::move(x)), target_(target), registration_(registration) {}

  Result<> register_input() override { return registration_.take(x_); }

  void read_samples(const std::function<void(const RawMouseSample&)>& on_sample) override {
    Instant next_grab = steady_now();
    while (!this_thread::stop_requested() && xcb_connection_has_error(x_->get()) == 0) {
      if (next_grab != kNever && steady_now() >= next_grab) {
        next_grab = registration_.grab(*x_, target_) ? kNever : deadline_after(kGrabRetryInterval);
      }
      const XReply<xcb_generic_event_t> event(xcb_poll_for_event(x_->get()));
      if (!event) {
        pollfd server{xcb_get_file_descriptor(x_->get()), POLLIN, 0};
        wait_for_descriptors({&server, 1}, next_grab);
      } else if (const std::optional<RawMouseSample> sample = sample_of(*event)) {
        on_sample(*sample);
      }
    }
  }

  WindowId window() const override { return target_; }

 private:
  std::optional<RawMouseSample> sample_of(const xcb_generic_event_t& event) {
    if (event.response_type != XCB_GE_GENERIC) {
      return std::nullopt;
    }
    // All raw events have this layout, and no other extension's are selected.
    const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
    if (raw.event_type == XCB_INPUT_RAW_MOTION) {
      return motion_sample(raw);
    }
    return button_sample(raw.detail, raw.event_type == XCB_INPUT_RAW_BUTTON_PRESS);
  }

  RawMouseSample motion_sample(const xcb_input_raw_motion_event_t& raw) {
    if (is_absolute(raw.sourceid)) {
      return {.absolute = true};
    }
    // Only the axes that moved have a value. A touchpad's have fractions, which are carried over.
    const uint32_t moved =
        raw.valuators_len > 0 ? *xcb_input_raw_button_press_valuator_mask(&raw) : 0;
    const xcb_input_fp3232_t* value = xcb_input_raw_button_press_axisvalues_raw(&raw);
    std::array<int32_t, 2> counts{};
    for (size_t axis = 0; axis < counts.size(); ++axis) {
      if ((moved >> axis & 1) != 0) {
        fractions_[axis] += value->integral + value->frac * 0x1p-32;
        counts[axis] = saturating_cast<int32_t>(fractions_[axis]);
        fractions_[axis] -= counts[axis];
        ++value;
      }
    }
    return {.dx = counts[0], .dy = counts[1]};
  }

  bool is_absolute(xcb_input_device_id_t device) {
    const auto [known, is_new] = absolute_devices_.try_emplace(device, false);
    const auto devices = is_new ? x_->reply(xcb_input_xi_query_device_reply,
                                            xcb_input_xi_query_device(x_->get(), device))
                                : nullptr;
    if (devices && devices->num_infos > 0) {
      const auto* const info = xcb_input_xi_query_device_infos_iterator(devices.get()).data;
      for (auto classes = xcb_input_xi_device_info_classes_iterator(info); classes.rem > 0;
           xcb_input_device_class_next(&classes)) {
        const auto* const axis = reinterpret_cast<const xcb_input_valuator_class_t*>(classes.data);
        if (classes.data->type == XCB_INPUT_DEVICE_CLASS_TYPE_VALUATOR && axis->number == 0) {
          known->second = axis->mode == XCB_INPUT_VALUATOR_MODE_ABSOLUTE;
        }
      }
    }
    return known->second;
  }

  const std::shared_ptr<XConnection> x_;
  const xcb_window_t target_;
  XRawRegistration& registration_;
  std::array<double, 2> fractions_{};
  std::map<xcb_input_device_id_t, bool> absolute_devices_;
};

}  // namespace

Result<> XRawRegistration::take(const std::shared_ptr<XConnection>& x) {
  const std::lock_guard lock(mutex_);
  end_locked();
  if (!select_raw_events(*x, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION |
                                 XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                 XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE)) {
    return fail("the X server refused to send raw events");
  }
  holder_ = x;
  return {};
}

void XRawRegistration::end() {
  const std::lock_guard lock(mutex_);
  end_locked();
}

void XRawRegistration::end_locked() {
  if (const std::shared_ptr<XConnection> x = std::move(holder_)) {
    xcb_ungrab_pointer(x->get(), XCB_CURRENT_TIME);
    select_raw_events(*x, 0);
  }
}

bool XRawRegistration::grab(const XConnection& x, xcb_window_t window) {
  const std::lock_guard lock(mutex_);
  if (holder_.get() != &x) {
    return true;
  }
  // Not with "owner events", or every raw event would come twice.
  const auto grabbed =
      x.reply(xcb_grab_pointer_reply,
              xcb_grab_pointer(x.get(), 0, window, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                               window, XCB_NONE, XCB_CURRENT_TIME));
  return !grabbed || grabbed->status == XCB_GRAB_STATUS_SUCCESS;
}

std::unique_ptr<RawMouse> make_x_raw_mouse(std::shared_ptr<XConnection> x, xcb_window_t target,
                                           XRawRegistration& registration) {
  return std::make_unique<XRawMouse>(std::move(x), target, registration);
}

}  // namespace murel
