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

}  // namespace
}  // namespace murel::test
