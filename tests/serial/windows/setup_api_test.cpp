#include <gmock/gmock.h>
//
#include <windows.h>
//
#include <devguid.h>
#include <setupapi.h>

#include "pal/device_nodes.h"
#include "pal/serial_port.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

using testing::Contains;
using testing::FieldsAre;

// A USB serial adapter of a maker that no bridge has, registered for as long as this lives.
class RegisteredAdapter {
 public:
  static constexpr std::string_view kInstance = R"(USB\VID_2341&PID_00AB\TEST1)";

  RegisteredAdapter() {
    const std::wstring instance(kInstance.begin(), kInstance.end());
    registered_ = SetupDiCreateDeviceInfoW(set_, instance.c_str(), &GUID_DEVCLASS_PORTS,
                                           L"Described", nullptr, 0, &device_) &&
                  SetupDiRegisterDeviceInfo(set_, &device_, 0, nullptr, nullptr, nullptr);
    if (!registered_) {
      return;
    }
    set_property(SPDRP_HARDWAREID, L"USB\\VID_2341&REV_1\0USB\\VID_2341\0");
    set_property(SPDRP_FRIENDLYNAME, L"串口 (COM77)");
    const HKEY key =
        SetupDiCreateDevRegKeyW(set_, &device_, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
    RegSetKeyValueW(key, nullptr, L"PortName", REG_SZ, L"COM77", sizeof(L"COM77"));
    RegCloseKey(key);
  }
  ~RegisteredAdapter() {
    SetupDiRemoveDevice(set_, &device_);
    SetupDiDestroyDeviceInfoList(set_);
  }

  bool registered() const { return registered_; }

 private:
  template <size_t N>
  void set_property(DWORD property, const wchar_t (&value)[N]) {
    SetupDiSetDeviceRegistryPropertyW(set_, &device_, property,
                                      reinterpret_cast<const BYTE*>(value), sizeof(value));
  }

  const HDEVINFO set_ = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
  SP_DEVINFO_DATA device_{.cbSize = sizeof(SP_DEVINFO_DATA)};
  bool registered_ = false;
};

TEST(SetupApi, ListsAnAdapterAsAPortAndAsANamedNode) {
  const RegisteredAdapter adapter;
  if (!adapter.registered()) {
    GTEST_SKIP() << "registering a device takes an administrator";
  }
  EXPECT_THAT(must(list_serial_ports()), Contains(FieldsAre("COM77", 0x2341, 0x00AB)));

  const std::vector<DeviceNode> nodes = must(list_device_nodes(
      [](const DeviceNode& node) { return node.instance_id == RegisteredAdapter::kInstance; }));
  ASSERT_EQ(nodes.size(), 1U);
  EXPECT_THAT(nodes[0].hardware_ids, Contains(R"(USB\VID_2341)"));
  EXPECT_EQ(nodes[0].friendly_name, "串口 (COM77)");
  EXPECT_EQ(nodes[0].description, "Described");
}

}  // namespace
}  // namespace murel::test
