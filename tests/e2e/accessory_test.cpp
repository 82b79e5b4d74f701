#include <gmock/gmock.h>

#include "base/bytes.h"
#include "base/text.h"
#include "tests/support/engine_player/profiles.h"
#include "tests/support/headless/emulated_usb.h"
#include "tests/support/headless/headless_app.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

void start_touch_session(HeadlessApp& app) {
  const Json phone = app.events().next("murel://device").payload;
  app.ok(
      "activate_aoa",
      Json::object({{"args", Json::array({phone["primaryPlatformId"], whole_millis(kPatience)})}}));
  app.ok("hid_session_start",
         args(R"({"deviceSelector":"bus-001/addr-051/port-1","devices":["touch"]})"));
}

TEST(Accessory, APhoneIsSwitchedAndTouchedThroughTheRealUsbLibrary) {
  if (under_wine()) {
    GTEST_SKIP() << "Wine passes no USB device through to libusb";
  }
  Installation installation;
  EmulatedUsb usb(installation);
  HeadlessApp app(installation);

  const Json before = app.events().next("murel://device").payload;
  EXPECT_EQ(before["state"], "unactivated");
  EXPECT_EQ(before["phones"].at(0)["name"], "Google Pixel 7");
  EXPECT_EQ(app.ok("enumerate_devices").size(), 2U);
  EXPECT_EQ(app.ok("hid_serial_ports_detail").dump(),
            R"([{"port":"/dev/ttyUSB0","vid":6790,"pid":29987}])");

  const Json phone = Json::array({before["primaryPlatformId"], whole_millis(kPatience)});
  const Json accessory = app.ok("activate_aoa", Json::object({{"args", phone}}));
  EXPECT_EQ(accessory.dump(),
            R"({"vid":6353,"pid":11521,"platform_id":"bus-001/addr-051/port-1","serial":"SER1"})");
  app.ok("hid_session_start",
         args(R"({"deviceSelector":"bus-001/addr-051/port-1","devices":["touch"]})"));
  app.ok("hid_send_touch", json(R"({"report":[1,0,1,0,0,0,2,0,0,0,1]})"));
  EXPECT_EQ(app.ok("device_snapshot")["state"], "running");
  app.ok("hid_session_stop");
  EXPECT_EQ(app.exit(), 0);

  const auto string = [](int index, std::string_view text) {
    return fmt::format("52 0 {} {}00", index, to_hex(bytes_of(text)));
  };
  EXPECT_THAT(usb.finish(),
              ElementsAre("51 0 0", string(0, "Ravlo"), string(1, "MurelM0"), string(2, "Murel"),
                          string(3, "1"), string(4, "https://murel.invalid/"),
                          string(5, "murel-m0"), "53 0 0", "54 3 80", StartsWith("56 3 0 050d"),
                          "57 3 0 0100010000000200000001", "55 3 0"));
}

TEST(Accessory, AfterRegisteringAnewTheReportsCountNoContactThatThePhoneLetGo) {
  if (under_wine()) {
    GTEST_SKIP() << "Wine passes no USB device through to libusb";
  }
  Installation installation;
  // The second touch and both tries again at once fail, so that the devices are registered anew.
  EmulatedUsb usb(installation, {{.request = 57, .codes = {0, kUsbIo, kUsbIo, kUsbIo}}});
  HeadlessApp app(installation);
  start_touch_session(app);
  const Bytes first_down{1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1};
  const Bytes second_down{1, 2, 2, 0, 2, 0, 0, 0, 0, 0, 1};
  const Bytes second_up{0, 2, 2, 0, 2, 0, 0, 0, 0, 0, 0};
  for (const Bytes& report : {first_down, second_down, second_up}) {
    app.ok("hid_send_touch", Json::object({{"report", to_json(report)}}));
  }
  const auto event = [](ByteView report) { return "57 3 0 " + to_hex(report); };
  ASSERT_TRUE(usb.await_request(event(ByteView(second_up).first(10))));
  app.ok("hid_session_stop");
  EXPECT_EQ(app.exit(), 0);

  // The phone let go of the first contact with its old device, so the second one's lift leaves
  // none down.
  const std::vector<std::string> requests = usb.finish();
  EXPECT_THAT(std::vector(std::ranges::find(requests, "53 0 0") + 1, requests.end()),
              ElementsAre("54 3 80", StartsWith("56 3 0"), event(first_down), event(second_down),
                          event(second_down), event(second_down), "55 3 0", "54 3 80",
                          StartsWith("56 3 0"), event(second_down), event(second_up), "55 3 0"));
}

// A loop macro taps once a millisecond, twice as often as this phone takes a report or more.
TEST(Accessory, TapsThatThePhoneCannotTakeInTimeAreDroppedWholeAndNoneComesLate) {
  if (under_wine()) {
    GTEST_SKIP() << "Wine passes no USB device through to libusb";
  }
  Installation installation;
  EmulatedUsb usb(installation, {{.request = 57, .duration = 500us}});
  HeadlessApp app(installation);
  start_touch_session(app);
  app.ok("runtime_engine_start");
  app.ok("runtime_engine_load",
         Json::object({{"payload", profile_of(R"({'mappingType':'Macro','shortcut':['M'],
             'states':[{'loopType':'Hold','loopCommands':[
             {'commandType':'TapCommand','position':[5,5],'duration':0}]}]})")}}));
  // Read all along, since a phone whose output nobody reads takes no more requests.
  std::atomic<size_t> told = 0;
  Thread reader = Thread::start_essential("reader", [&] {
    while (this_thread::sleep_for(1ms)) {
      told = usb.requests_so_far();
    }
  });
  const auto key_m = [&](bool down) {
    app.ok("runtime_engine_key",
           Json::object({{"keyName", "M"}, {"source", "keyboard"}, {"down", down}}));
  };
  key_m(true);
  this_thread::sleep_for(2s);
  key_m(false);
  const size_t at_release = told;
  app.ok("runtime_engine_stop");
  app.ok("hid_session_stop");
  reader.stop_and_join();
  EXPECT_EQ(app.exit(), 0);

  // Each tap whole; about 100 ms of what the phone takes after the release, where it was seconds.
  const std::vector<std::string> requests = usb.finish();
  std::string taps;
  size_t late = 0;
  for (size_t index = 0; index < requests.size(); ++index) {
    if (requests[index].starts_with("57 3 0 ")) {
      taps += requests[index].starts_with("57 3 0 0100") ? 'd' : 'u';
      late += index >= at_release ? 1 : 0;
    }
  }
  EXPECT_THAT(taps, testing::MatchesRegex("(du)+"));
  EXPECT_LT(late, 400U);
  EXPECT_THAT(app.log(),
              HasSubstr("hid worker dropped taps that the phone could not take in time"));
}

}  // namespace
}  // namespace murel::test
