#include "tests/support/engine_player/touch_screen.h"

#include <stdexcept>

namespace murel::test {
namespace {

void require(bool condition, const char* fault) {
  if (!condition) {
    throw std::logic_error(fault);
  }
}

}  // namespace

TouchScreen::Change TouchScreen::apply(const TouchReport& report) {
  require(report.contact_id <= 9, "no such contact");
  require(report.x <= 32767 && report.y <= 32767, "a point off the screen");
  Change change = Change::up;
  if (!report.tip) {
    require(fingers_.erase(report.contact_id) == 1, "a lift of a finger that is not down");
  } else if (const auto [known, is_new] = fingers_.try_emplace(report.contact_id, report); is_new) {
    change = Change::down;
  } else {
    const bool moved = known->second.x != report.x || known->second.y != report.y;
    change = moved ? Change::move : Change::none;
    known->second = report;
  }
  require(report.count == fingers_.size(), "a count that is not the number of fingers down");
  return change;
}

}  // namespace murel::test
