#include <gtest/gtest.h>

#include "app/lan_upload/app_package.h"
#include "app/lan_upload/upload_routes.h"
#include "tests/support/basics/manual_clock.h"

namespace murel::test {
namespace {

TEST(UploadSessions, TokenLivesItsTimeWhetherUsedOrNot) {
  ManualClock clock;
  UploadSessions sessions(clock);
  const std::string first = sessions.open();
  clock.advance(899s);
  const std::string second = sessions.open();
  EXPECT_TRUE(sessions.is_live(first));
  EXPECT_FALSE(sessions.is_live(""));

  clock.advance(1s);
  EXPECT_FALSE(sessions.is_live(first));
  EXPECT_TRUE(sessions.is_live(second));
  sessions.clear();
  EXPECT_FALSE(sessions.is_live(second));
}

TEST(UploadRoutes, QueryValuesAreDecodedLeniently) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"n=a+b%20c%e4%B8%AD", "a b c中"},
      {"n=ab%2", "ab%2"},
      {"n=%zz%", "%zz%"},
      {"n=%FF", "�"},
      {"n&nn=1&n=2=3&n=4", "2=3"},
      {"%6E=1", std::nullopt},
      {"n=", ""},
  };
  for (const auto& [query, value] : cases) {
    EXPECT_EQ(lan_upload_query_param(query, "n"), value) << query;
  }
}

TEST(AppPackage, CloudPageLiesBesideTheApi) {
  EXPECT_EQ(cloud_mobile_page_url(" https://a.invalid/api/v1// "), "https://a.invalid/d/mobile/");
  EXPECT_EQ(cloud_mobile_page_url("https://a.invalid/API/v1"),
            "https://a.invalid/API/v1/d/mobile/");
}

}  // namespace
}  // namespace murel::test
