// A stranger's profile, then a line feed, then input played into it, a byte for each step. No
// profile may hang the engine, make an invalid report (the player throws) or leave a finger down.
#include "fuzz/target.h"
#include "tests/support/engine_player/player.h"

namespace murel::fuzz {
namespace {

// Bounds the virtual time, in which a profile may rightly keep the engine busy.
constexpr size_t kMaxSteps = 96;

void play_step(test::Player& player, uint8_t step) {
  static const std::array<std::string, 16> kKeys{"W",
                                                 "A",
                                                 "S",
                                                 "D",
                                                 "E",
                                                 "F",
                                                 "G",
                                                 "H",
                                                 "I",
                                                 "J",
                                                 "K",
                                                 "L",
                                                 "M",
                                                 "N",
                                                 "BUTTON_PRIMARY",
                                                 "BUTTON_SECONDARY"};
  const uint8_t amount = step & 0xF;
  const double signed_amount = amount - 8;
  switch (step >> 4) {
    case 0:
    case 1:
    case 2:
    case 3: player.press(kKeys[amount]); break;
    case 4:
    case 5:
    case 6: player.release(kKeys[amount]); break;
    case 7:
    case 8: player.move(signed_amount * 40, signed_amount * signed_amount); break;
    case 9: player.wheel(signed_amount); break;
    case 10: player.engine().set_cursor({amount * 7.0, 50}); break;
    case 11:
      player.play(amount < 4    ? "release:repress"
                  : amount < 10 ? "release:mouse"
                                : "release:keyboard");
      break;
    default: player.wait(amount * 4ms); break;
  }
}

}  // namespace
}  // namespace murel::fuzz

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace murel;
  const std::string_view input = text_of({data, size});
  const std::string_view profile = input.substr(0, input.find('\n'));
  const Result<Json> payload = Json::parse_verbatim(profile);
  test::Player player;
  player.stop_recording();
  if (!payload || !player.load(*payload)) {
    return 0;
  }
  for (const uint8_t step : bytes_of(input.substr(profile.size(), fuzz::kMaxSteps))) {
    fuzz::play_step(player, step);
  }
  player.engine().release_all();
  fuzz::require(player.phone().fingers_down().empty(), "releasing everything lifts every finger");
  fuzz::require(player.wait(300ms).phone().fingers_down().empty(), "no finger comes back");
  return 0;
}
