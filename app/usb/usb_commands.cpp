#include "app/usb/usb_commands.h"

#include "app/usb/accessory.h"

namespace murel {
namespace {

struct ActivateArgs {
  std::string platform_id;
  uint64_t reenum_ms = 3000;

  void describe(Fields& fields) {
    fields.record("ActivateArgs");
    fields.required("platformId", platform_id);
    fields.add("reenumMs", reenum_ms);
  }
};

struct HidArgs {
  std::string platform_id;

  void describe(Fields& fields) {
    fields.record("HidArgs");
    fields.required("platformId", platform_id);
  }
};

// The page expects this error as a text that holds JSON, not as an object.
Result<std::vector<UsbDeviceInfo>> enumerate_devices(UsbBackend& backend) {
  return backend.enumerate().map_error([](const PalError& error) { return to_json(error).dump(); });
}

}  // namespace

void register_usb_commands(CommandTable& commands) {
  commands.add_task("enumerate_devices", {"state"}, &enumerate_devices);
  commands.add_in_lane("accessory", "activate_aoa", {"state", "args"},
                       [](AccessoryService& accessory, const ActivateArgs& args) {
                         return accessory.activate(args.platform_id, args.reenum_ms);
                       });
  commands.add_in_lane("accessory", "check_aoa_support", {"state", "args"},
                       [](AccessoryService& accessory, const HidArgs& args) {
                         return accessory.check_support(args.platform_id);
                       });
  commands.add_in_lane("accessory", "test_hid_keyboard", {"state", "args"},
                       [](AccessoryService& accessory, const HidArgs& args) {
                         return accessory.test_keyboard(args.platform_id);
                       });
}

}  // namespace murel
