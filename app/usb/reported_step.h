// One named control request of a sequence whose every step the page hears of.
#pragma once

#include "app/diagnostics/usb_diag_event.h"
#include "app/usb/usb_backend.h"

namespace murel {

struct UsbStep {
  std::string_view name;
  DiagStep diag_step;
  ControlRequest request;
};

struct UsbStepOutcome {
  Result<Bytes, PalError> reply;
  // Says "ok" or "failed"; the caller may reword it before it is emitted.
  UsbDiagEvent event;
};

// The event's code is `code_prefix`, the step's name and its outcome, joined by dots.
UsbStepOutcome run_usb_step(UsbDeviceHandle& device, const UsbDeviceId& id, const UsbStep& step,
                            std::string_view code_prefix);

}  // namespace murel
