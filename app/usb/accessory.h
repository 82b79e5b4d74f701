// Switching a phone into accessory mode, and checking that it can be. Each operation blocks, and
// holds the lock on all accessory work from looking the phone up to its end. Any thread may call.
#pragma once

#include <mutex>

#include "app/diagnostics/driver_journal.h"
#include "app/usb/usb_backend.h"
#include "host/events.h"

namespace murel {

enum class AoaSupport { supported, not_supported, cannot_open };
constexpr auto enum_names(AoaSupport) { return names("supported", "not_supported", "cannot_open"); }

struct AoaSupportResult {
  AoaSupport status = AoaSupport::not_supported;
  std::optional<uint16_t> version{};
  std::optional<UsbOpenErrorKind> reason{};

  void describe(Fields& fields) {
    fields.add("status", status);
    fields.add("version", version);
    fields.add("reason", reason);
  }
};

struct HidKeyboardTestResult {
  bool ok = false;
  std::optional<uint64_t> total_steps{};
  std::optional<uint64_t> max_step_micros{};
  std::optional<std::string> code{};

  void describe(Fields& fields) {
    fields.add("ok", ok);
    fields.add("totalSteps", total_steps);
    fields.add("maxStepMicros", max_step_micros);
    fields.add("code", code);
  }
};

// What all work on an accessory needs.
struct UsbAccess {
  UsbBackend& backend;
  std::mutex& lock;
  Clock& clock = real_clock();
};

class AccessoryService {
 public:
  AccessoryService(const UsbAccess& usb, EventSink& events, DriverJournal& journal)
      : usb_(usb), events_(events), journal_(journal) {}

  // Answers the identity under which the phone came back.
  [[nodiscard]] Result<UsbDeviceId> activate(const std::string& platform_id, uint64_t wait_ms);
  // These two fail only when the phone is not found.
  [[nodiscard]] Result<AoaSupportResult> check_support(const std::string& platform_id);
  [[nodiscard]] Result<HidKeyboardTestResult> test_keyboard(const std::string& platform_id);

 private:
  Result<UsbDeviceId> switch_to_accessory(const UsbDeviceId& phone, uint64_t wait_ms);
  Result<> send_activation(const UsbDeviceId& phone);
  Result<UsbDeviceId> await_accessory(const UsbDeviceId& phone, uint64_t wait_ms);

  const UsbAccess usb_;
  EventSink& events_;
  DriverJournal& journal_;
};

}  // namespace murel
