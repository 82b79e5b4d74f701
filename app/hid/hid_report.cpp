#include "app/hid/hid_report.h"

#include <algorithm>
#include <utility>

namespace murel {

std::optional<HidReport> HidReport::from(HidReportKind kind, ByteView bytes) {
  if (bytes.size() != report_size(kind)) {
    return std::nullopt;
  }
  HidReport report(kind);
  std::ranges::copy(bytes, report.bytes_.begin());
  return report;
}

HidReport HidReport::lifted(uint8_t contacts_left) const {
  HidReport lift = *this;
  lift.bytes_[0] = 0;
  lift.bytes_[10] = contacts_left;
  return lift;
}

HidReport HidReport::counted(bool contacts_down) const {
  HidReport sent = *this;
  sent.bytes_[10] = contacts_down ? 1 : 0;
  return sent;
}

TouchClass ContactMask::classify(const HidReport& report) {
  if (report.kind() != HidReportKind::touch || report.contact_id() >= kMaxContacts) {
    return TouchClass::other;
  }
  const bool was_down = std::exchange(down_[report.contact_id()], report.touching());
  if (!report.touching()) {
    return TouchClass::up;
  }
  return was_down ? TouchClass::move : TouchClass::down;
}

HidReport ContactsOnPhone::as_sent(const HidReport& report) {
  if (report.kind() != HidReportKind::touch) {
    return report;
  }
  down_[report.contact_id()] = report.touching();
  return report.counted(down_.any());
}

}  // namespace murel
