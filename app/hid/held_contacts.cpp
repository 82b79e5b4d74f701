#include "app/hid/held_contacts.h"

#include <algorithm>

namespace murel {

void HeldContacts::note(const HidReport& report) {
  if (report.kind() == HidReportKind::touch && report.contact_id() < kMaxContacts) {
    contacts_[report.contact_id()] = report.touching() ? std::optional(report) : std::nullopt;
  }
}

std::vector<HidReport> HeldContacts::lifts() const {
  std::vector<HidReport> lifts;
  auto left = kMaxContacts - std::ranges::count(contacts_, std::optional<HidReport>());
  for (const std::optional<HidReport>& contact : contacts_) {
    if (contact) {
      lifts.push_back(contact->lifted(--left > 0 ? 1 : 0));
    }
  }
  return lifts;
}

}  // namespace murel
