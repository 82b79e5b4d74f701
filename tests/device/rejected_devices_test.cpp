#include "app/device/rejected_devices.h"

#include <gmock/gmock.h>

#include "tests/support/basics/basics.h"
#include "tests/support/basics/captured_log.h"
#include "tests/support/basics/manual_clock.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using enum RejectedDevicesStore::Refresh;

class Rejected : public testing::Test {
 protected:
  RejectedDevicesStore store_at(const Path& path) {
    return {path,
            [this](std::string_view since) {
              asked.emplace_back(since);
              return reply;
            },
            clock};
  }

  const CapturedLog log;
  const TempFolder folder;
  const Path file = folder / "data" / "rejected-devices.json";
  ManualClock clock;
  std::vector<std::string> asked;
  ApiResult<std::optional<RejectedListWire>> reply =
      RejectedListWire{"r1",
                       "today",
                       {{"1a86", "7523", "first", "label"},
                        {" +1A86 ", "07523", " later ", "  "},
                        {"0x0403", "6001", "skipped"}}};
};

TEST_F(Rejected, AFetchedListIsKeptForTheNextRun) {
  store_at(file).fetch(periodic);
  const std::string written = must(read_file(file));
  EXPECT_THAT(written, HasSubstr(R"(Z","revision":"r1","updatedAt":"today","entries":[{"vid")"));
  EXPECT_THAT(written, HasSubstr(R"({"vid":"0x0403","pid":"6001","reason":"skipped"}]})"));

  RejectedDevicesStore next_run = store_at(file);
  reply = std::nullopt;
  next_run.fetch(periodic);
  EXPECT_EQ(to_json(next_run.snapshot()->lookup(0x1A86, 0x7523)).dump(), R"({"reason":" later "})");
  EXPECT_FALSE(next_run.snapshot()->lookup(0x0403, 0x6001));
  EXPECT_THAT(asked, ElementsAre("", "r1"));
  EXPECT_EQ(must(read_file(file)), written);
  EXPECT_THAT(log.text(), Not(HasSubstr("failed")));
}

TEST_F(Rejected, AFailedAttemptAlsoHoldsBackTheNext) {
  reply = fail(ApiError{"server_error", 503});
  RejectedDevicesStore store = store_at(file);
  const auto attempts_after = [&](Duration time, RejectedDevicesStore::Refresh refresh) {
    clock.advance(time);
    store.fetch(refresh);
    return asked.size();
  };
  EXPECT_THAT((std::vector{attempts_after(0s, periodic), attempts_after(59s, requested),
                           attempts_after(1s, requested), attempts_after(12h - 1s, periodic),
                           attempts_after(1s, periodic)}),
              ElementsAre(1, 1, 2, 2, 3));
  EXPECT_THAT(log.text(), HasSubstr("refresh failed: api error [server_error] (status 503)"));
}

TEST_F(Rejected, TroubleWithTheFileIsLoggedAndTheNewListIsStillUsed) {
  const Path damaged = folder.write("data", R"({"revision":"r0"})");
  EXPECT_EQ(store_at(damaged).snapshot()->revision(), "");
  EXPECT_THAT(log.text(), HasSubstr("rejected device cache load failed: missing field"));

  RejectedDevicesStore store = store_at(file);
  store.refresh_in_background();
  EXPECT_TRUE(eventually([&] { return store.snapshot()->revision() == "r1"; }));
  EXPECT_THAT(log.text(), HasSubstr("rejected device cache persist failed: "));
}

}  // namespace
}  // namespace murel::test
