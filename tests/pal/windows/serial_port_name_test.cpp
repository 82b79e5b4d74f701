#include <gtest/gtest.h>

#include "base/text.h"
#include "pal/serial_port.h"

namespace murel::test {
namespace {

TEST(SerialPortNames, EverySpellingThatWindowsOpensAsAPortNamesThatPort) {
  for (const char* spelling :
       {"COM7", "com7", R"(\\.\COM7)", R"(\\?\COM7)", R"(\??\COM7)", "//./COM7", "//?/com7",
        R"(\\./COM7)", R"(\\.\COM7.)", R"(\\.\Global\COM7)", R"(\\?\GLOBAL\COM7)",
        R"(\\?\GLOBALROOT\??\COM7)", R"(\\.\GLOBALROOT\GLOBAL??\COM7)"}) {
    const SerialPortNameFacts facts = serial_port_name_facts(spelling);
    EXPECT_TRUE(facts.case_blind);
    EXPECT_TRUE(equals_ignoring_case(facts.system_name, "COM7"))
        << spelling << " is read as " << facts.system_name;
  }
  for (const char* other : {"COM17", "COM7:", R"(\\.\COM17)", R"(\\?\COM70)", "//./COM1"}) {
    EXPECT_FALSE(equals_ignoring_case(serial_port_name_facts(other).system_name, "COM7")) << other;
  }
}

// Wine and Windows both name the null device, and call AUX another name for COM1.
TEST(SerialPortNames, ANameLeadsToTheDeviceThatItOpensThroughItsAliases) {
  const std::string null_device = serial_port_name_facts("NUL").device_object;
  EXPECT_TRUE(equals_ignoring_case(null_device, R"(\Device\Null)")) << null_device;
  for (const char* spelling : {R"(\\.\GLOBALROOT\Device\Null)", R"(\\?\GLOBALROOT\Device\Null)",
                               R"(\\.\nul)", R"(\\.\Global\NUL)"}) {
    EXPECT_TRUE(equals_ignoring_case(serial_port_name_facts(spelling).device_object, null_device))
        << spelling;
  }
  EXPECT_EQ(serial_port_name_facts("AUX").device_object,
            serial_port_name_facts("COM1").device_object);
  for (const char* nowhere : {"COM999", R"(\\.\GLOBALROOT)", "C:/port"}) {
    EXPECT_EQ(serial_port_name_facts(nowhere).device_object, "") << nowhere;
  }
}

}  // namespace
}  // namespace murel::test
