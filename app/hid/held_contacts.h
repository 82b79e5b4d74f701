// The touch contacts that a sender's reports have left down, each with its last report, so that
// they can be lifted where they are when the sender goes. A contact of any id counts: one beyond
// the ten is neither paced nor merged, but it is still a finger on the phone. One thread at a time.
#pragma once

#include <vector>

#include "app/hid/hid_report.h"

namespace murel {

class HeldContacts {
 public:
  // Reports of other kinds change nothing.
  void note(const HidReport& report);

  // A lift for each contact down, in id order, at its last position; each says whether a contact
  // is still down after it, as a touch report leaves for the phone.
  std::vector<HidReport> lifts() const;

 private:
  std::array<std::optional<HidReport>, kContactIds> contacts_;
};

// All that a sender's reports have left pressed: its contacts, and its keys and mouse buttons,
// which the phone would otherwise hold, and repeat, until another report. One thread at a time.
class HeldInput {
 public:
  void note(const HidReport& report);

  // The contacts' lifts, then a zero keyboard report if a key is down and a zero mouse report if
  // a button is.
  std::vector<HidReport> releases() const;

 private:
  HeldContacts contacts_;
  bool keys_ = false;
  bool buttons_ = false;
};

}  // namespace murel
