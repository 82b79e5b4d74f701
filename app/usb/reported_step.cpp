#include "app/usb/reported_step.h"

namespace murel {

UsbStepOutcome run_usb_step(UsbDeviceHandle& device, const UsbDeviceId& id, const UsbStep& step,
                            std::string_view code_prefix) {
  const ControlRequest& request = step.request;
  const Instant start = steady_now();
  const Result<Bytes, PalError> reply = device.control_transfer(request);
  const auto elapsed = static_cast<uint64_t>(whole_micros(steady_now() - start));
  return {reply,
          {.severity = reply ? DiagSeverity::info : DiagSeverity::error,
           .step = step.diag_step,
           .message = fmt::format("{}: {}", step.name, reply ? "ok" : reply.error().text()),
           .device_platform_id = id.platform_id,
           .usb = UsbRequestDiag{request.request, request.value, request.index, request.length,
                                 reply ? std::nullopt : reply.error().native_code, elapsed},
           .code = fmt::format("{}.{}.{}", code_prefix, step.name, reply ? "ok" : "failed")}};
}

}  // namespace murel
