// Play at full rate while everything around it fails. A few seconds by default; for the long form:
//   MUREL_TEST_SOAK_SECONDS=600 build/tsan/bin/e2e_tests --gtest_filter='Soak.*'
#include <gmock/gmock.h>

#include <random>

#include "base/environment.h"
#include "base/numbers.h"
#include "tests/support/board/bridge_board.h"
#include "tests/support/cloud/app_cloud.h"
#include "tests/support/engine_player/profiles.h"
#include "tests/support/phone/bridge_phone.h"
#include "tests/support/phone/lan_phone.h"

namespace murel::test {
namespace {

using testing::IsEmpty;

constexpr std::array kKeys{"W", "A", "S", "D", "E", "F", "G", "H"};

Json busy_profile() {
  return profile_of(R"(
      {'mappingType':'Dpad','position':[20,70],'radius':10,'up':['W'],'left':['A'],'down':['S'],'right':['D']},
      {'mappingType':'Tap','position':[80,80],'shortcut':['E'],'mode':'Sync'},
      {'mappingType':'Tap','position':[70,80],'shortcut':['F'],'mode':'Interval','interval':6,'duration':3},
      {'mappingType':'SimpleSwipe','start':[50,10],'end':[90,10],'duration':40,'shortcut':['G']},
      {'mappingType':'Macro','shortcut':['H'],'states':[{'loopType':'Hold','loopCommands':[
          {'commandType':'TapCommand','position':[5,5],'duration':2}]}]})");
}

// Since the board last got power: a phone lets go of all fingers of a device that disappears.
std::set<int> fingers_down_since(const SimulatedBoard& board, size_t first_touch) {
  std::set<int> down;
  const std::vector<BoardTouch> touches = board.touches();
  for (const BoardTouch& touch : std::span(touches).subspan(first_touch)) {
    if (touch.down) {
      down.insert(touch.id);
    } else {
      down.erase(touch.id);
    }
  }
  return down;
}

class Soak : public testing::Test {
 public:
  Soak() {
    app.ok("session_ensure", kLanguage);
    cloud.on("GET /profiles", WireReply{.ending = WireReply::Ending::never_begins});
    app.ok("runtime_engine_start");
    app.ok("runtime_engine_load", Json::object({{"payload", busy_profile()}}));
    app.ok("cursor_stream_start", json(R"({"lanRateHz":125,"esp32RateHz":125})"));
    start_playing();
  }

  void start_playing() {
    player = Thread::start_essential("test-player", [this] {
      const Result<> played = catch_faults([&] { play(); });
      EXPECT_TRUE(played) << played.error();
    });
  }

  void play() {
    std::minstd_rand random(++seed);
    for (uint64_t step = 1; step % 16 != 0 || this_thread::sleep_for(1ms); ++step) {
      app.ok("runtime_engine_key", Json::object({{"keyName", kKeys[random() % kKeys.size()]},
                                                 {"source", "keyboard"},
                                                 {"down", random() % 3 != 0}}));
      app.ok("runtime_engine_cursor_pos", Json::object({{"x", step % 100}, {"y", 50}}));
      ++steps_played;
    }
  }

  void play_through(BridgeBoard& board) {
    const size_t before = board.touches().size();
    board.start_session(app);
    board.await_touches(before + 50);
  }

  void stop_and_expect_no_finger(const BridgeBoard& board, size_t first_touch = 0) {
    app.ok("hid_session_stop");
    // The board answers after it has taken in all that was written before.
    app.ok("esp32_get_name", Json::object({{"port", board.port()}}));
    EXPECT_THAT(fingers_down_since(board, first_touch), IsEmpty());
  }

  void see_the_cursor(CompanionApp& phone) {
    phone.describe_itself();
    EXPECT_TRUE(eventually([&] {
      (void)app.call(
          "cursor_link_cursor_context",
          json(R"({"epoch":1,"generation":1,"topologyKind":"internal","cursorDisplayId":0,
                              "x":0,"y":0,"w":1080,"h":2400})"));
      app.ok("cursor_stream_start", json(R"({"lanRateHz":125,"esp32RateHz":125})"));
      return phone.cursors().size() >= 5;
    }));
  }

  void stop_sessions_in_mid_touch(BridgeBoard& board) {
    for (int i = 0; i < 3; ++i) {
      play_through(board);
      stop_and_expect_no_finger(board);
    }
  }

  void let_go_of_everything(BridgeBoard& board) {
    play_through(board);
    player.stop_and_join();
    app.ok("runtime_engine_release", json(R"({"scope":"all"})"));
    EXPECT_TRUE(eventually([&] { return board.fingers_down().empty(); }));
    stop_and_expect_no_finger(board);
    start_playing();
  }

  void unplug_the_board_with_its_phone(BridgeBoard& board) {
    BridgePhone phone(board);
    board.open_route(app);
    phone.hello();
    play_through(board);
    see_the_cursor(phone);

    board.unplug();
    app.events().next("murel://hid-session");
    app.ok("hid_session_stop");
    const size_t touches_before = board.touches().size();
    board.plug_in();
    play_through(board);
    stop_and_expect_no_finger(board, touches_before);
  }

  void have_a_phone_come_and_go_on_the_lan(BridgeBoard& board) {
    app.ok("connection_intent_set", args(R"({"effectiveMethod":"aoa"})"));
    play_through(board);
    // Pairing needs a network interface, which not every machine has.
    if (const CommandResult pairing = app.call("cursor_link_start")) {
      LanPhone phone(must(from_json<uint16_t>((*pairing)["port"])));
      phone.hello((*pairing)["token"].text());
      see_the_cursor(phone);
      app.ok("cursor_link_unpair");
    }
    stop_and_expect_no_finger(board);
  }

  const Json kLanguage = args(R"({"language":"en-US"})");
  Installation installation;
  AppCloud cloud{installation};
  HeadlessApp app{installation};
  std::atomic<uint64_t> steps_played = 0;
  uint32_t seed = 0;
  Thread player;
};

TEST_F(Soak, NothingHangsAndNoFingerStaysDown) {
  const int seconds =
      parse_integer<int>(env_text("MUREL_TEST_SOAK_SECONDS").value_or("")).value_or(3);
  const Instant end = deadline_after(std::chrono::seconds(seconds));
  int rounds = 0;
  for (; !HasFailure() && (rounds == 0 || steady_now() < end); ++rounds) {
    SCOPED_TRACE(fmt::format("round {}", rounds));
    // Its answer never comes; some are still waiting at the exit.
    app.send("profiles_list", kLanguage);
    for (const auto trouble :
         {&Soak::stop_sessions_in_mid_touch, &Soak::let_go_of_everything,
          &Soak::unplug_the_board_with_its_phone, &Soak::have_a_phone_come_and_go_on_the_lan}) {
      BridgeBoard board;
      (this->*trouble)(board);
    }
  }
  const std::filesystem::directory_iterator descriptors(
      fmt::format("/proc/{}/fd", app.process_id()));
  EXPECT_LT(std::distance(descriptors, {}), 150) << "descriptors leak";
  fmt::print("{} rounds, {} key edges\n", rounds, steps_played.load());
}

}  // namespace
}  // namespace murel::test
