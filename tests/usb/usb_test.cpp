#include <gmock/gmock.h>

#include "app/usb/accessory.h"
#include "app/usb/aoa_requests.h"
#include "app/usb/hid_descriptors.h"
#include "tests/support/basics/manual_clock.h"
#include "tests/support/basics/recorded_events.h"
#include "tests/support/usb_phone/fake_usb_bus.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char* kPhone = "bus-001/addr-001/port-1";

TEST(UsbBackend, ListsADeviceWithItsOwnStrings) {
  FakeUsb usb;
  usb.plug({.classes = {6}, .manufacturer = u"", .product = u"红米 📱"});
  UsbBackend backend(usb.bus(), fake_device_nodes({{R"(USB\VID_18D1&PID_4EE1\SER1)", {}, "MTP"}}));

  EXPECT_EQ(to_json(must(backend.enumerate())).dump(),
            R"([{"id":{"vid":6353,"pid":20193,"platform_id":"bus-001/addr-001/port-1",)"
            R"("serial":"SER1"},"vid":6353,"pid":20193,"manufacturer":null,"product":"红米 📱",)"
            R"("serial":"SER1","interfaces":[{"interface_number":0,"alt_setting":0,"class":6,)"
            R"("subclass":0,"protocol":0,"hardware_id":"USB\\VID_18D1&PID_4EE1&MI_00",)"
            R"("current_driver":null,"endpoints":[{"address":129,"direction":"In",)"
            R"("transfer_type":"Bulk","max_packet_size":512}]}],)"
            R"("platform_id":"bus-001/addr-001/port-1","capability":"android_candidate",)"
            R"("bcd_device":3124}])");
  EXPECT_EQ(UsbDeviceInfo::from({1, 12, {2, 1}}).id.platform_id, "bus-001/addr-012/port-2.1");
  EXPECT_EQ(UsbDeviceInfo::from({1, 12}).id.platform_id, "bus-001/addr-012");
}

TEST(UsbBackend, TakesTheNameFromWindowsWhenTheDeviceGivesNone) {
  FakeUsb usb;
  usb.plug({.open_error = -12});
  usb.plug({.product = u"", .serial = u"AB12"});
  usb.plug({.pid = 7, .open_error = -5});
  UsbBackend backend(
      usb.bus(),
      fake_device_nodes({{R"(USB\VID_18D1&PID_4EE1&MI_00\6&1)", {}, "an interface"},
                         {R"(HID\VID_18D1&PID_4EE1\1)", {}, "another bus"},
                         {R"(USB\VID_18D1&PID_4EE1\5&2&0)", {}, "", "First ", "described"},
                         {R"(usb\vid_18d1&pid_4ee1\ab12)", {}, "Second", "friendly"},
                         {R"(USB\VID_18D1&PID_0007\1)", {}, "", "", "USB Composite Device"}}));

  std::vector<std::optional<std::string>> products;
  for (const UsbDeviceInfo& device : must(backend.enumerate())) {
    products.push_back(device.product);
  }
  EXPECT_THAT(products, ElementsAre("First ", "Second", std::nullopt));
}

TEST(UsbBackend, ErrorsKeepTheFormsThatThePageKnows) {
  FakeUsb usb;
  UsbBackend backend(usb.bus(), fake_device_nodes());
  EXPECT_EQ(error_of(backend.find_by_platform_id("x")), "no device with platform_id x");
  EXPECT_EQ(error_of(backend.open_by_path({.platform_id = "x"})).text(),
            "open failed [DeviceGone] on x: device no longer present (native_code=None)");
  usb.fail_listing(kUsbTimeout);
  EXPECT_EQ(error_of(backend.find_by_platform_id("x")),
            "enumerate failed: usb error [Timeout]: Timeout (native_code=Some(-7))");
  usb.fail_listing(-55);
  EXPECT_EQ(to_json(error_of(backend.enumerate())).dump(),
            R"({"kind":"other","message":"Other","native_code":-99})");
}

TEST(UsbBackend, ATransferGivesWhatTheDeviceSentAndAChangedDeviceNoLongerOpens) {
  FakeUsb usb;
  usb.plug();
  UsbBackend backend(usb.bus(), fake_device_nodes());
  const UsbDeviceId phone = must(backend.find_by_platform_id(kPhone));
  UsbDeviceHandle device = must(backend.open_by_path(phone));
  ControlRequest request = aoa::get_protocol();
  EXPECT_THAT(must(device.control_transfer(request)), ElementsAre(2, 0));
  request.length = 0;
  EXPECT_THAT(must(device.control_transfer(request)), IsEmpty());
  request.length = 64;
  EXPECT_THAT(must(device.control_transfer(request)), ElementsAre(2, 0));

  // The same path under other ids is a device that has come back as something else.
  EXPECT_EQ(error_of(backend.open_by_path({phone.vid, 0x2D01, kPhone})).text(),
            fmt::format("open failed [DeviceGone] on {}: device no longer present "
                        "(native_code=None)",
                        kPhone));
}

struct Desk {
  explicit Desk(UsbTraits traits = {}) : phone(usb.plug(std::move(traits))) {}

  std::vector<std::string> event_codes() const {
    std::vector<std::string> codes;
    for (const Json& event : events.payloads("murel://diag")) {
      codes.emplace_back(event["code"].text());
    }
    return codes;
  }

  FakeUsb usb;
  UsbPhone& phone;
  UsbBackend backend{usb.bus(), fake_device_nodes()};
  std::mutex lock;
  ManualClock clock;
  RecordedEvents events;
  TempFolder folder;
  DriverJournal journal{folder.folders()};
  AccessoryService service{{backend, lock, clock}, events, journal};
};

TEST(AccessorySwitch, ReportsEachStepAndFindsTheSamePhoneAgainHoweverLongItMayWait) {
  Desk desk({.pid = 0x2D00, .serial = u"ANOTHER"});
  desk.usb.plug();

  const UsbDeviceId accessory = must(desk.service.activate("bus-001/addr-002/port-2", UINT64_MAX));
  EXPECT_EQ(accessory.platform_id, "bus-001/addr-052/port-2");
  EXPECT_THAT(desk.event_codes(),
              ElementsAre("aoa.get_protocol.ok", "aoa.send_manufacturer.ok", "aoa.send_model.ok",
                          "aoa.send_description.ok", "aoa.send_version.ok", "aoa.send_uri.ok",
                          "aoa.send_serial.ok", "aoa.start_accessory.ok", "aoa.reenumerated"));
  const std::vector<Json> events = desk.events.payloads("murel://diag");
  EXPECT_EQ(events.front()["message"], "get_protocol: AOA protocol v2");
  EXPECT_EQ(events.back()["message"], "re-enumerated as 0x18d1:0x2d01");
  EXPECT_EQ(read_json_lines(desk.journal.path()).at(0)["outcome"], "ok");
}

TEST(AccessorySwitch, EachFailureHasItsErrorItsEventAndItsJournalLine) {
  struct Case {
    UsbTraits traits;
    int second_string;
    std::string error;
    std::string last_event;
    size_t requests;
  };
  const std::string device = fmt::format("device {} ", kPhone);
  const std::vector<Case> cases{
      {{.pid = 0x2D01}, 0, device + "is already in AOA mode (pid=0x2d01)", "aoa.already_active", 0},
      {{.open_error = -3},
       0,
       fmt::format("open failed during activation: open failed [PermissionDenied] on {}: Access "
                   "(native_code=Some(-3))",
                   kPhone),
       "",
       0},
      {{.protocol = {0, 0}}, 0, device + "does not advertise AOA protocol", "aoa.not_supported", 1},
      {{},
       kUsbStall,
       "usb error during activation step `send_model`: usb error [Pipe]: Pipe "
       "(native_code=Some(-9))",
       "aoa.send_model.failed",
       3},
      {{.protocol = {2}, .switches = false},
       0,
       "device did not re-enumerate as AOA within 3000 ms",
       "aoa.reenum_timeout",
       8},
  };
  for (const Case& failure : cases) {
    Desk desk(failure.traits);
    desk.phone.script(52, {0, failure.second_string});
    EXPECT_EQ(error_of(desk.service.activate(kPhone, 3000)), failure.error);
    const std::vector<std::string> codes = desk.event_codes();
    EXPECT_EQ(codes.empty() ? "" : codes.back(), failure.last_event);
    EXPECT_EQ(desk.phone.requests().size(), failure.requests);
    EXPECT_EQ(read_json_lines(desk.journal.path()).at(0)["code"], failure.error);
  }
}

TEST(AccessorySwitch, TellsOfTheProtocolVersionItWasGiven) {
  Desk short_reply({.protocol = {2}, .switches = false});
  EXPECT_FALSE(short_reply.service.activate(kPhone, 0));
  const std::vector<Json> events = short_reply.events.payloads("murel://diag");
  EXPECT_EQ(events.front()["message"], "get_protocol: ok");
  EXPECT_EQ(events.back()["message"], "device did not re-enumerate into AOA within 0 ms");

  Desk no_protocol({.protocol = {0, 0}});
  EXPECT_FALSE(no_protocol.service.activate(kPhone, 3000));
  const std::vector<Json> refused = no_protocol.events.payloads("murel://diag");
  ASSERT_EQ(refused.size(), 1U);
  EXPECT_EQ(refused[0]["severity"], "error");
  EXPECT_EQ(refused[0]["message"], "get_protocol: device returned AOA protocol 0 (not supported)");
  EXPECT_EQ(refused[0]["usb"]["native_code"], 0);
}

TEST(AccessoryChecks, SupportNeedsProtocolTwo) {
  const std::vector<std::pair<UsbTraits, std::string>> cases{
      {{}, R"({"status":"supported","version":2,"reason":null})"},
      {{.pid = 0x2D00, .open_error = -3}, R"({"status":"supported","version":2,"reason":null})"},
      {{.protocol = {1, 0}}, R"({"status":"not_supported","version":1,"reason":null})"},
      {{.protocol = {2}}, R"({"status":"not_supported","version":0,"reason":null})"},
      {{.open_error = -12},
       R"({"status":"cannot_open","version":null,"reason":"winusb_not_bound"})"},
  };
  for (const auto& [traits, result] : cases) {
    EXPECT_EQ(to_json(must(Desk(traits).service.check_support(kPhone))).dump(), result);
  }
}

TEST(AccessoryChecks, TheKeyboardTestRunsFourStepsOrStopsAtTheOneThatFails) {
  Desk desk;
  EXPECT_EQ(must(desk.service.test_keyboard(kPhone)).total_steps, 4U);
  EXPECT_THAT(desk.phone.registered(), IsEmpty());
  desk.phone.script(54, {kUsbStall});
  EXPECT_EQ(to_json(must(desk.service.test_keyboard(kPhone))).dump(),
            R"({"ok":false,"totalSteps":null,"maxStepMicros":null,"code":"hid_pipe"})");
  EXPECT_THAT(desk.event_codes(),
              ElementsAre("hid.register_hid.ok", "hid.set_report_desc.ok", "hid.neutral_report.ok",
                          "hid.unregister_hid.ok", "hid.register_hid.failed"));
  EXPECT_EQ(must(Desk({.open_error = -6}).service.test_keyboard(kPhone)).code, "hid_device_busy");
}

TEST(AccessoryChecks, TheKeyboardTestSendsItsRequestsInTurnAndPausesBeforeTheReport) {
  Desk desk;
  const Instant start = desk.clock.now();
  EXPECT_TRUE(must(desk.service.test_keyboard(kPhone)).ok);
  EXPECT_THAT(desk.phone.requests(), ElementsAre("54 1 63", "56 1 0 " + to_hex(kKeyboardDescriptor),
                                                 "57 1 0 0000000000000000", "55 1 0"));
  EXPECT_EQ(desk.clock.now() - start, 100ms);
  const Json first = desk.events.payloads("murel://diag").at(0);
  EXPECT_EQ(first["device_platform_id"], kPhone);
  EXPECT_EQ(first["usb"]["request"], 54);
  EXPECT_EQ(first["usb"]["value"], 1);
  EXPECT_EQ(first["usb"]["index"], 63);
  EXPECT_EQ(first["usb"]["length"], 0);
  EXPECT_EQ(first["usb"]["native_code"], nullptr);

  // A failed report leaves the keyboard registered.
  Desk failing;
  failing.phone.script(57, {kUsbTimeout});
  EXPECT_EQ(must(failing.service.test_keyboard(kPhone)).code, "hid_timeout");
  const Json last = failing.events.payloads("murel://diag").back();
  EXPECT_EQ(last["severity"], "error");
  EXPECT_EQ(last["message"], "neutral_report: usb error [Timeout]: Timeout (native_code=Some(-7))");
  EXPECT_EQ(last["usb"]["native_code"], -7);
  EXPECT_THAT(failing.phone.registered(), ElementsAre(1));
}

}  // namespace
}  // namespace murel::test
