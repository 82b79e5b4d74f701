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

HidReport HidReport::as_sent() const {
  HidReport sent = *this;
  if (kind_ == HidReportKind::touch) {
    sent.bytes_[10] = bytes_[10] == 0 ? 0 : 1;
  }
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

}  // namespace murel
