#include "app/commands/command_table.h"

#include <gmock/gmock.h>

#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

struct Counter {
  Result<int> add(int amount, std::optional<int> limit) {
    if (total + amount > limit.value_or(100)) {
      return fail("over_limit");
    }
    return total += amount;
  }
  int total = 0;
};

class Commands : public testing::Test {
 protected:
  void send(const std::string& command, std::string_view payload = "{}") {
    commands.dispatch(
        {command, must(Json::parse_verbatim(payload)), [this](const CommandResult& result) {
           replies.push(result ? result->dump() : "error " + result.error().dump());
         }});
  }
  std::string next_reply() { return replies.pop(patience()).value_or("no reply"); }
  std::string call(const std::string& command, std::string_view payload = "{}") {
    send(command, payload);
    return next_reply();
  }

  Queue<std::string> replies;
  StateRegistry states;
  CommandTable commands{states};
};

TEST_F(Commands, ReadParametersInOrderAndReportOnlyTheFirstFailure) {
  commands.add("add", {"amount", "limit"}, &Counter::add);
  EXPECT_EQ(call("add"), R"(error "state not managed for field `state` on command `add`. )"
                         R"(You must call `.manage()` before using this command")");

  Counter counter;
  states.manage(counter);
  const std::string missing =
      R"(error "invalid args `amount` for command `add`: command add missing required key amount")";
  EXPECT_EQ(call("add", R"({"limit":"x"})"), missing);
  EXPECT_EQ(call("add", "[1]"), missing);
  EXPECT_EQ(call("add", R"({"amount":2,"limit":null,"other":1})"), "2");
  EXPECT_EQ(call("add", R"({"amount":2,"limit":3})"), R"(error "over_limit")");
}

TEST_F(Commands, AFaultInOneIsItsErrorAlone) {
  commands.add("at_once", {}, [] { throw std::runtime_error("fault"); });
  commands.add_task("task", {}, [] { throw 1; });
  EXPECT_EQ(call("at_once"), R"(error "internal_error")");
  EXPECT_EQ(call("task"), R"(error "internal_error")");
}

TEST_F(Commands, AWaitingLaneKeepsItsOrderHoldsUpNothingElseAndEndsAtExit) {
  commands.add_in_lane("driver", "install", {}, [] { return this_thread::sleep_until(kNever); });
  commands.add_in_lane("driver", "restore", {}, [] { return 2; });
  commands.add_task("cloud", {}, [] { return 3; });
  commands.add("key", {}, [] {});

  send("install");
  send("restore");
  EXPECT_EQ(call("key"), "null");
  EXPECT_EQ(call("cloud"), "3");
  commands.finish();
  EXPECT_EQ(next_reply(), "false");
  EXPECT_EQ(next_reply(), "2");
}

TEST_F(Commands, TasksOfAGroupThatWaitLeaveTheSharedWorkersFree) {
  commands.add_task_in_group("downloads", 2, "download", {},
                             [] { return this_thread::sleep_until(kNever); });
  commands.add_task("cloud", {}, [] { return 3; });

  // More than all the workers that tasks share.
  constexpr int kDownloads = 130;
  for (int i = 0; i < kDownloads; ++i) {
    send("download");
  }
  EXPECT_EQ(call("cloud"), "3");
  commands.finish();
  for (int i = 0; i < kDownloads; ++i) {
    EXPECT_EQ(next_reply(), "false");
  }
}

}  // namespace
}  // namespace murel::test
