// Of the touch changes that the engine makes while fingers are held, the share that a phone's
// touch driver does not show as soon as their reports are in.
#include "app/hid/hid_report.h"
#include "base/log.h"
#include "bench/support/report.h"
#include "tests/support/engine_player/player.h"
#include "tests/support/engine_player/profiles.h"
#include "tests/support/phone/touch_frames.h"

namespace murel::bench {
namespace {

constexpr int kMoves = 1000;

struct Share {
  double now = 0;
  // With the count of contacts down in byte 10, as the reports were once sent.
  double before = 0;
};

// Held keys each hold a finger; the aim's finger moves.
Share shown_late(size_t fingers) {
  std::string mappings =
      "{'mappingType':'Aiming','shortcut':['KEYCODE_GRAVE'],'position':[50,50],'radius':20,"
      "'hasBoundary':true,'sensitivity':[1,1],'autoRelease':false},";
  for (size_t key = 1; key < fingers; ++key) {
    mappings += fmt::format("{{'mappingType':'Tap','shortcut':['KEYCODE_{}'],'position':[{},20]}},",
                            key, 8 * key);
  }
  test::Player player(test::profile_of(mappings));
  for (size_t key = 1; key < fingers; ++key) {
    player.press(fmt::format("KEYCODE_{}", key));
  }
  player.press("KEYCODE_GRAVE").release("KEYCODE_GRAVE");
  for (int i = 0; i < kMoves; ++i) {
    player.move(i % 7 - 3, i % 5 - 2).wait(4ms);
  }

  test::TouchFrames now;
  test::TouchFrames before;
  size_t changes = 0;
  size_t late_now = 0;
  size_t late_before = 0;
  ContactsOnPhone on_phone;
  for (const TouchReport& made : player.take_seen().reports) {
    const HidReport report = HidReport::from(HidReportKind::touch, made.bytes()).value();
    const bool shown_now = now.take(on_phone.as_sent(report).contact_count());
    const bool shown_before = before.take(report.contact_count());
    if (made.count == fingers) {
      ++changes;
      late_now += shown_now ? 0 : 1;
      late_before += shown_before ? 0 : 1;
    }
  }
  if (changes < kMoves / 2) {
    fatal(fmt::format("only {} changes with {} fingers down", changes, fingers));
  }
  return {100.0 * static_cast<double>(late_now) / static_cast<double>(changes),
          100.0 * static_cast<double>(late_before) / static_cast<double>(changes)};
}

void run() {
  for (const size_t fingers : {1U, 2U, 3U, 10U}) {
    const Share late = shown_late(fingers);
    report(fmt::format("touch changes that the phone shows late, {} down", fingers), late.now, 0,
           "%", fmt::format("none; {:.1f} % with the count of contacts down", late.before));
  }
}

}  // namespace
}  // namespace murel::bench

int main() { murel::bench::run(); }
