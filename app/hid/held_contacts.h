// The touch contacts that a sender's reports have left down, each with its last report, so that
// they can be lifted where they are when the sender goes. One thread at a time.
#pragma once

#include <vector>

#include "app/hid/hid_report.h"

namespace murel {

class HeldContacts {
 public:
  // Reports of other kinds, and of contacts beyond the ten, change nothing.
  void note(const HidReport& report);

  // A lift for each contact down, in id order, at its last position; each says whether a contact
  // is still down after it, as a touch report leaves for the phone.
  std::vector<HidReport> lifts() const;

 private:
  std::array<std::optional<HidReport>, kMaxContacts> contacts_;
};

}  // namespace murel
