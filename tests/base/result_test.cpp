#include "base/result.h"

#include <gmock/gmock.h>

#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

Result<int> half(int value) {
  if (value % 2 != 0) {
    return fail("{} is odd", value);
  }
  return value / 2;
}

Result<int> quarter(int value) {
  const Result<int> first = half(value);
  MUREL_TRY(first);
  return half(*first);
}

// What is made from a Result is one too, so that it cannot be dropped either.
static_assert(
    std::is_same_v<decltype(half(2).map([](int value) { return value > 0; })), Result<bool>>);
static_assert(std::is_same_v<decltype(half(2).map_error([](const std::string&) { return 0; })),
                             Result<int, int>>);
static_assert(std::is_same_v<decltype(half(2).and_then(half)), Result<int>>);
static_assert(is_result<Result<>> && is_result<Result<int, int>> && !is_result<int>);

TEST(Result, KeepsTheInterfaceOfAnExpectedValue) {
  EXPECT_EQ(must(quarter(12)), 3);
  EXPECT_EQ(error_of(quarter(6)), "3 is odd");
  EXPECT_EQ(error_of(half(6).and_then(half)), "3 is odd");
  EXPECT_EQ(must(half(8).and_then(half).map([](int value) { return value * 10; })), 20);
  EXPECT_EQ(error_of(half(1).map_error([](const std::string& error) { return error.size(); })), 8U);

  EXPECT_EQ(half(4), 2);
  EXPECT_EQ(half(4), half(4));
  EXPECT_NE(half(4), half(8));
  EXPECT_NE(half(1), half(4));

  Result<int> changed = half(4);
  changed = fail("gone");
  EXPECT_EQ(error_of(changed), "gone");
  changed = 5;
  EXPECT_EQ(changed.value_or(0), 5);
}

}  // namespace
}  // namespace murel::test
