// Generated profiles under generated input. The Player checks every report; this file checks that
// no finger is left down. MUREL_TEST_RANDOM_EVENTS asks for a longer run.
#include <random>
#include <set>

#include "base/environment.h"
#include "base/numbers.h"
#include "tests/runtime_engine/scenario.h"

namespace murel::test {
namespace {

using Names = std::vector<std::string>;

// In a tame profile a macro presses only the keys of later groups, so that all of them come to an
// end; and it releases what it presses. A wild profile holds anything.
enum class Temper { tame, wild };
const std::vector<Names> kKeyGroups{{"A", "B", "SHIFT", "BUTTON_SCROLL_UP"},
                                    {"C", "D", "BUTTON_PRIMARY"},
                                    {"E", "F", "BUTTON_BACK"}};
const std::string kAimingKey = "Q";

class Generator {
 public:
  Generator(uint64_t seed, Temper temper) : random_(seed), wild_(temper == Temper::wild) {}

  size_t below(size_t limit) { return random_() % limit; }
  bool coin() { return below(2) == 0; }
  const std::string& one_of(const Names& names) { return names[below(names.size())]; }
  std::string key() { return one_of(kKeyGroups[below(kKeyGroups.size())]); }

  double number(size_t limit) {
    static constexpr std::array<double, 8> kExtremes{0, -1, 1e-9, 1e12, -1e12, 1e308, -1e308, 0.5};
    if (wild_ && below(6) == 0) {
      return kExtremes[below(kExtremes.size())];
    }
    return below(4) == 0 ? 0 : static_cast<double>(below(limit));
  }

  Json profile() {
    Json payload = profile_of_scenes({scene("one"), scene("two")});
    if (wild_ && below(4) == 0) {
      payload.set("deviceWidth", number(3000));
    }
    return payload;
  }

 private:
  Json scene(std::string_view name) {
    Json mappings = Json::array();
    for (size_t count = 2 + below(10); count > 0; --count) {
      mappings.push_back(with_shortcuts(mapping()));
    }
    Json aiming = mapping_of("Aiming");
    aiming.set("shortcuts", Json::array({Json::array({kAimingKey}), shortcut(below(3))}));
    mappings.push_back(aiming);
    return Json::object({{"name", name}, {"mappings", mappings}, {"enableRandomOffset", coin()}});
  }

  Json mapping() {
    const std::string kind = one_of({"Tap", "Dpad", "FreeLook", "SimpleSwipe", "Recoil", "Macro",
                                     "Macro", wild_ ? "Aiming" : "Tap"});
    return kind == "Macro" ? macro() : mapping_of(kind);
  }

  // Each kind ignores the fields of the others.
  Json mapping_of(const std::string& kind) {
    Json fields = Json::object({{"mappingType", kind}});
    for (const char* const name :
         {"interval", "duration", "releaseDelay", "recenterDelay", "autoReleaseDelay", "enterDelay",
          "exitDelay", "jitterPeriodMs"}) {
      fields.set(name, number(120));
    }
    for (const char* const name : {"angle", "radius", "minStepSize", "maxStepSize", "randomOffset",
                                   "radiusOffsetValue", "jitterAmplitude", "arcAmplitudeMax"}) {
      fields.set(name, number(50));
    }
    for (const char* const name :
         {"syncReleaseWhileLongPress", "enableRadiusChange", "holdToChangeRadius", "enableJitter",
          "enableHumanLikeMovement", "hasBoundary", "autoRelease", "overrideSensitivity"}) {
      fields.set(name, coin());
    }
    for (const char* const name : {"position", "start", "end", "offset"}) {
      fields.set(name, point(100));
    }
    fields.set("sensitivity", point(4));
    fields.set("frequency", kind == "Recoil" ? Json(below(300)) : Json(number(120)));
    fields.set("levels", Json::array({below(30), below(30)}));
    fields.set("recenterMode", one_of({"Default", "Nonstop", "Stop"}));
    fields.set("direction",
               one_of({"FixedToFixed", "FixedToMouse", "MouseToFixed", "MouseOffset"}));
    fields.set("mode", kind == "Tap"
                           ? one_of({"Sync", "Interval", "SingleOnDown", "Single", "Long"})
                           : one_of({"Instant", "SwipeThenHold", "HoldThenSwipe"}));
    for (const std::string& role : kind == "Dpad"
                                       ? Names{"up", "down", "left", "changeRadiusShortcut"}
                                       : Names{"shortcut", "fireShortcut"}) {
      fields.set(role, shortcut(below(3)));
    }
    return fields;
  }

  Json macro() {
    const size_t group = below(2);
    Json states = Json::array();
    for (size_t count = 1 + below(2); count > 0; --count) {
      states.push_back(Json::object({{"loopType", wild_ && coin() ? "Release" : "Hold"},
                                     {"loopInterval", number(100)},
                                     {"keyDownCommands", commands(group)},
                                     {"loopCommands", commands(group)},
                                     {"keyUpCommands", commands(group)}}));
    }
    return Json::object({{"mappingType", "Macro"},
                         {"states", states},
                         {"shortcut", shortcut(group)},
                         {"resetShortcut", coin() ? shortcut(group) : Json::array()}});
  }

  Json commands(size_t group) {
    Json list = Json::array();
    for (size_t count = below(4); count > 0; --count) {
      list.push_back(Json::object(
          {{"commandType", below(4) != 0 ? one_of({"TapCommand", "ShortcutCommand",
                                                   "ShortcutCommand", "DelayCommand"})
                                         : one_of({"AimingModeCommand", "SwitchSceneCommand",
                                                   "ResetCommand", "RecoilCommand"})},
           {"position", point(100)},
           {"duration", number(120)},
           {"delay", number(120)},
           {"shortcut", shortcut(wild_ ? below(3) : group + 1 + below(2 - group))},
           {"action", one_of({"DownAndUp", "Up", wild_ ? "Down" : "DownAndUp"})},
           {"aimingType", one_of({"On", "Off"})},
           {"sceneName", one_of({"one", "two"})},
           {"level", below(4)}}));
    }
    return list;
  }

  Json shortcut(size_t group) {
    const bool combined = below(5) == 0;
    return Json::array({one_of(kKeyGroups[group]), combined ? one_of(kKeyGroups[group]) : "",
                        combined && coin(), one_of({"Sync", "Sync", "Short", "Long"})});
  }

  Json point(size_t limit) { return Json::array({number(limit), number(limit)}); }

  std::mt19937_64 random_;
  const bool wild_;
};

void disturb(Player& player, Generator& generator) {
  engine::Engine& engine = player.engine();
  const engine::Position point{generator.number(110), generator.number(110)};
  switch (generator.below(8)) {
    case 0: engine.repress(); break;
    case 1: engine.release_scope(engine::InputSource(generator.below(2))); break;
    case 2: engine.release_all(); break;
    case 3: engine.fingers().set_orientation(engine::Orientation(generator.below(4))); break;
    case 4: engine.fingers().set_transform({{generator.number(3), 0, 0, 0, 1, point.y}}); break;
    case 5: engine.fingers().set_transform(std::nullopt); break;
    case 6: engine.cursor_tap_down(point); break;
    default: engine.set_cursor(point); break;
  }
}

// Answers the keys that are still held.
std::set<std::string> play_at_random(Player& player, Generator& generator, size_t events) {
  std::set<std::string> held;
  for (; events > 0; --events) {
    const size_t choice = generator.below(20);
    if (choice < 10) {
      const std::string key = choice == 0 ? kAimingKey : generator.key();
      if (held.erase(key) == 1) {
        player.release(key);
      } else {
        player.press(*held.insert(key).first);
      }
    } else if (choice < 13) {
      player.move(generator.number(300) - 150, generator.number(300) - 150);
    } else if (choice < 18) {
      player.wait(generator.below(choice == 13 ? 400 : 40) * 1ms);
    } else if (choice < 19) {
      player.wheel(generator.coin() ? 1 : -1);
    } else {
      disturb(player, generator);
    }
  }
  return held;
}

void for_each_round(Temper temper, const std::function<void(Player&, const Names& held)>& ending) {
  constexpr size_t kEventsPerRound = 100;
  const size_t events =
      parse_integer<size_t>(env_text("MUREL_TEST_RANDOM_EVENTS").value_or("")).value_or(20'000);
  for (uint64_t seed = 1; seed <= events / kEventsPerRound && !testing::Test::HasFailure();
       ++seed) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    Generator generator(seed, temper);
    Player player(generator.profile(), seed);
    player.stop_recording();
    const std::set<std::string> held = play_at_random(player, generator, kEventsPerRound);
    ending(player, {held.begin(), held.end()});
    EXPECT_THAT(player.phone().fingers_down(), testing::IsEmpty());
  }
}

TEST(RandomPlay, NoFingerStaysOnceEveryKeyIsUpAndAimingIsOff) {
  for_each_round(Temper::tame, [](Player& player, const Names& held) {
    for (const std::string& key : held) {
      player.release(key);
    }
    player.engine().cursor_tap_up();
    if (player.wait(10s).is_aiming()) {
      player.play(kAimingKey);
    }
    player.wait(1s);
  });
}

TEST(RandomPlay, NoFingerTouchesAfterAReleaseOfEverything) {
  for_each_round(Temper::wild, [](Player& player, const Names& /*held*/) {
    player.engine().release_all();
    for (int i = 0; i < 500 && player.phone().fingers_down().empty(); ++i) {
      player.wait(i < 400 ? 1ms : 100ms);
    }
  });
}

}  // namespace
}  // namespace murel::test
