// One HID input report on its way to the phone. A plain value.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>

#include "base/bytes.h"
#include "base/enum_names.h"

namespace murel {

// Also the HID id under which an accessory knows the device, and the kind of the bridge's envelope.
enum class HidReportKind : uint8_t { keyboard = 1, mouse = 2, touch = 3, pen = 5 };

constexpr size_t report_size(HidReportKind kind) {
  switch (kind) {
    case HidReportKind::keyboard: return 8;
    case HidReportKind::touch: return 11;
    default: return 5;
  }
}

// The devices that a session can register on an accessory.
enum class HidDeviceKind { keyboard, mouse, touch };
constexpr auto enum_names(HidDeviceKind) { return names("keyboard", "mouse", "touch"); }

// Contacts that are classified, and so may be paced and merged. A report may name any id.
inline constexpr uint8_t kMaxContacts = 10;
inline constexpr size_t kContactIds = 256;

class HidReport {
 public:
  // All zero: nothing pressed, nothing moved.
  explicit HidReport(HidReportKind kind) : kind_(kind) {}
  // None when the length is not the kind's.
  static std::optional<HidReport> from(HidReportKind kind, ByteView bytes);

  HidReportKind kind() const { return kind_; }
  unsigned accessory_id() const { return static_cast<unsigned>(kind_); }
  ByteView bytes() const { return {bytes_.data(), report_size(kind_)}; }

  // Of a touch report.
  bool touching() const { return bytes_[0] != 0; }
  uint8_t contact_id() const { return bytes_[1]; }
  uint8_t contact_count() const { return bytes_[10]; }
  HidReport lifted(uint8_t contacts_left) const;
  // With byte 10 saying whether any contact is down once this report is in, whoever holds it.
  HidReport counted(bool contacts_down) const;

  // Of a mouse report.
  uint8_t buttons() const { return bytes_[0]; }

  bool operator==(const HidReport&) const = default;

 private:
  HidReportKind kind_;
  std::array<uint8_t, report_size(HidReportKind::touch)> bytes_{};
};

// Only moves may be dropped, merged or paced. What is no touch of a real contact is `other`.
enum class TouchClass : uint8_t { down, move, up, other };

// Tells a down from a move by remembering which contacts are down.
class ContactMask {
 public:
  TouchClass classify(const HidReport& report);

 private:
  std::array<bool, kMaxContacts> down_{};
};

// The contacts that the reports that left for the phone, from whichever sender, hold down there.
class ContactsOnPhone {
 public:
  // Notes a report that leaves for the phone and answers it as it goes. A phone's touch driver
  // reads the contact count as the number of reports that make up one frame, and shows the frame
  // only once that many have come: with two fingers down, a moving finger would be shown at every
  // second report. Each report holds one contact and the driver keeps the others as they were, so
  // a touch report says 1 while any contact is down, and 0, which a peer may read as all lifted,
  // once none is. A sender's own count knows nothing of the fingers that another sender holds.
  HidReport as_sent(const HidReport& report);

 private:
  std::bitset<kContactIds> down_;
};

}  // namespace murel
