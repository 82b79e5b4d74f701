#include "app/hid/held_contacts.h"

#include <algorithm>

namespace murel {

void HeldContacts::note(const HidReport& report) {
  if (report.kind() == HidReportKind::touch) {
    contacts_[report.contact_id()] = report.touching() ? std::optional(report) : std::nullopt;
  }
}

std::vector<HidReport> HeldContacts::lifts() const {
  std::vector<HidReport> lifts;
  auto left =
      std::ranges::count_if(contacts_, [](const auto& contact) { return contact.has_value(); });
  for (const std::optional<HidReport>& contact : contacts_) {
    if (contact) {
      lifts.push_back(contact->lifted(--left > 0 ? 1 : 0));
    }
  }
  return lifts;
}

void HeldInput::note(const HidReport& report) {
  switch (report.kind()) {
    case HidReportKind::keyboard: keys_ = report != HidReport(HidReportKind::keyboard); break;
    case HidReportKind::mouse: buttons_ = report.buttons() != 0; break;
    default: contacts_.note(report); break;
  }
}

std::vector<HidReport> HeldInput::releases() const {
  std::vector<HidReport> releases = contacts_.lifts();
  if (keys_) {
    releases.emplace_back(HidReportKind::keyboard);
  }
  if (buttons_) {
    releases.emplace_back(HidReportKind::mouse);
  }
  return releases;
}

}  // namespace murel
