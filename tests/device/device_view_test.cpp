#include <gmock/gmock.h>

#include "app/device/device_watcher.h"
#include "tests/support/basics/recorded_events.h"
#include "tests/support/board/memory_line.h"
#include "tests/support/usb_phone/fake_usb_bus.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;

struct Desk {
  Json inspect() const { return to_json(view.inspect()); }

  TempFolder folder;
  RejectedDevicesStore rejected{
      folder.write("list.json", R"({"fetchedAt":"","revision":"","entries":[)"
                                R"({"vid":"0b95","pid":"1790","reason":"adapter"}]})"),
      {}};
  FakeUsb usb;
  UsbBackend backend{usb.bus(), fake_device_nodes()};
  std::atomic<bool> hid_active = false;
  DeviceView view{backend, hid_active, rejected,
                  fake_device_nodes({{.hardware_ids = {"VID_1A86"}, .status = {{true, 28}}}})};
};

const UsbTraits kListedAdapter{0x0B95, 0x1790, {0xFF}};

TEST(DeviceView, SortsAndNamesWhatIsOnARealDesk) {
  struct Case {
    UsbTraits device;
    std::string group;
    std::string name;
    std::string details;
  };
  const std::vector<Case> cases{
      {{0x18D1, 0x4EE2, {0xFF, 6}}, "phones", "Google Pixel 7", R"("recommendedInterface":1})"},
      {{0x18D1, 0x2D00, {0xFF}, u"", u" GOOGLE Pixel "}, "phones", "GOOGLE Pixel", "0}"},
      {{0x04E8, 0x6863, {2, 10}, u" SAMSUNG ", u" "}, "phones", "SAMSUNG", "null}"},
      {{.vid = 0x2717, .pid = 0xFF40, .open_error = -12}, "phones", "Xiaomi · FF40", "0}"},
      {{0x1A86, 0x7523, {0xFF}, u"", u"USB Serial"},
       "bridges",
       "USB Serial",
       R"("role":"serial_uart","serialDriverOk":false})"},
      {{0x10C4, 0xEA60, {0xFF}, u"", u""}, "bridges", "USB 10C4:EA60", "true}"},
      {{0x303A, 0x1001, {2}, u"", u"JTAG"}, "bridges", "JTAG", R"(_usb","serialDriverOk":true})"},
      {{0x046D, 0xC52B, {3, 1, 3}, u" ", u"Receiver"},
       "others",
       "Logitech Receiver",
       R"("manufacturer":null,"interfaceCount":3,"interfaceClasses":[3,1]})"},
      {{0x0BDA, 0x8153, {0xFF}, u"Realtek", u""}, "others", "Realtek", "[255]}"},
  };
  for (const Case& known : cases) {
    Desk desk;
    desk.usb.plug(known.device);
    const Json device = desk.inspect()[known.group].at(0);
    EXPECT_EQ(device["name"], known.name);
    EXPECT_THAT(device.dump(), EndsWith(known.details));
  }
}

TEST(DeviceView, IsEmptyWhenTheDevicesCannotBeListed) {
  Desk desk;
  desk.usb.plug();
  desk.usb.fail_listing(kUsbIo);
  desk.hid_active = true;
  EXPECT_EQ(desk.inspect().dump(),
            R"({"state":"disconnected","phones":[],"bridges":[],"others":[],)"
            R"("primaryPlatformId":null,"deviceCount":0,"phoneCount":0})");
}

TEST(DeviceView, ThePrimaryPhoneIsTheReadiestThatIsNotRejected) {
  Desk desk;
  const auto primary = [&] {
    const Json snapshot = desk.inspect();
    return fmt::format("{} {}", snapshot["state"].text(), snapshot["primaryPlatformId"].text());
  };
  desk.usb.plug(kListedAdapter);
  EXPECT_EQ(desk.inspect()["phones"].at(0)["rejected"].dump(), R"({"reason":"adapter"})");
  EXPECT_EQ(primary(), "unactivated bus-001/addr-001/port-1");
  desk.usb.plug();
  EXPECT_EQ(primary(), "unactivated bus-001/addr-002/port-2");
  desk.hid_active = true;
  EXPECT_EQ(primary(), "running bus-001/addr-001/port-1");
  desk.hid_active = false;
  desk.usb.plug({.pid = 0x2D05});
  EXPECT_EQ(primary(), "ready bus-001/addr-003/port-3");
  EXPECT_EQ(device_set_fingerprint(desk.view.inspect()),
            "Ready|p:bus-001/addr-003/port-3:Ready:0|p:bus-001/addr-001/port-1:Unactivated:1|"
            "p:bus-001/addr-002/port-2:Unactivated:0");
}

class Watcher : public testing::Test {
 protected:
  Desk desk;
  MemoryLine line;
  SerialDiagnostics diagnostics;
  SerialLinkState links{diagnostics, line.opener()};
  Esp32RouteState route{links};
  DataRoutePolicyState policy{route};
  RecordedEvents events;
  bool flashing = false;
  std::vector<SerialPortInfo> ports{{"COM1"}, {"COM2", 0x2341}, {"COM3", 0x1A86}, {"COM3", 0x1A86}};
  DeviceWatcher watcher{
      {events, desk.view, links, route, policy, [&] { return flashing; }, [&] { return ports; }}};
};

TEST_F(Watcher, TellsThePageOnlyOfChanges) {
  const auto events_after_two_passes = [&] {
    watcher.pass();
    watcher.pass();
    return events.payloads("murel://device").size();
  };
  EXPECT_EQ(events_after_two_passes(), 1U);
  desk.usb.plug();
  EXPECT_EQ(events_after_two_passes(), 2U);
  desk.hid_active = true;
  EXPECT_EQ(events_after_two_passes(), 3U);
}

TEST_F(Watcher, OpensTheOneLikelyPortOnlyWhenTheBridgeIsWantedAndFree) {
  watcher.pass();
  policy.set(CursorRoute::esp32_usb);
  flashing = true;
  watcher.pass();
  flashing = false;
  ports.push_back({"COM4", 0x0403});
  watcher.pass();
  EXPECT_FALSE(line.is_open());

  ports.pop_back();
  watcher.pass();
  ports.clear();
  ASSERT_TRUE(eventually([&] {
    watcher.pass();
    return route.status().open;
  }));
  EXPECT_EQ(route.status().port, "COM3");
  EXPECT_THAT(line.board().commands(), ElementsAre("PING", "ENABLE_APPLINK"));
  flashing = true;
  watcher.pass();
  EXPECT_FALSE(route.status().open);
}

}  // namespace
}  // namespace murel::test
