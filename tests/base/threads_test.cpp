#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "base/task_pool.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

TEST(Ring, KeepsItsOrderWhileItWrapsAndGrows) {
  Ring<int> ring;
  for (int i = 0; i < 40; ++i) {
    ring.push_back(i);
    ring.push_front(-i - 1);
  }
  for (int expected = -40; expected < 40; ++expected) {
    EXPECT_EQ(ring.pop_front(), expected);
  }
}

TEST(Queue, HandsOutWhatItHoldsAfterClosingAndRefusesMore) {
  Queue<int> queue(2);
  EXPECT_EQ(queue.pop(steady_now()), std::nullopt);
  EXPECT_TRUE(queue.push(1) && queue.push(2));
  EXPECT_FALSE(queue.push(3));
  EXPECT_EQ(queue.pop(), 1);
  queue.close();
  EXPECT_FALSE(queue.push(4));
  EXPECT_EQ(queue.pop(), 2);
  EXPECT_EQ(queue.pop(), std::nullopt);
}

TEST(TaskPool, OutlivesAFaultAndCutsWaitsShortWhenItStops) {
  std::atomic<int> woken = 0;
  TaskPool pool("test", 1);
  pool.post([] { throw std::runtime_error("fault"); });
  for (int i = 0; i < 3; ++i) {
    pool.post([&] { woken += this_thread::sleep_until(kNever) ? 0 : 1; });
  }
  pool.stop_and_join();
  EXPECT_EQ(woken, 3);
  EXPECT_FALSE(pool.post([] {}));
}

TEST(Thread, IsListedAsRunningUntilItsBodyReturnsEvenByAFault) {
  const auto count_of = [](const std::string& name) {
    return std::ranges::count(Thread::running_names(), name);
  };
  Thread sleeper =
      Thread::start_essential("test-sleeper", [] { this_thread::sleep_until(kNever); });
  Thread faulty = Thread::start_essential("test-faulty", [] { throw std::runtime_error("fault"); });
  EXPECT_EQ(count_of("test-sleeper"), 1);
  faulty.join();
  EXPECT_EQ(count_of("test-faulty"), 0);
  sleeper.stop_and_join();
  EXPECT_EQ(count_of("test-sleeper"), 0);
}

TEST(Files, ReaderOfAReplacedFileSeesTheOldOrTheNewAndNothingIsLeftOver) {
  const TempFolder folder;
  const std::string contents[] = {std::string(100'000, 'a'), std::string(50'000, 'b')};
  const Path file = folder.write(path_from_text("设置.json"), contents[0]);
  std::atomic<bool> done = false;
  const Thread writer = Thread::start_essential("test", [&] {
    for (int i = 1; i <= 20; ++i) {
      ignore_error(replace_file(file, contents[i % 2], FileAccess::owner_only),
                   "Windows refuses the rename for as long as the reader keeps the file open");
    }
    done = true;
  });
  EXPECT_TRUE(eventually([&] {
    const std::string seen = read_file(file).value_or(contents[0]);
    EXPECT_TRUE(seen == contents[0] || seen == contents[1]);
    return done.load();
  }));
  EXPECT_EQ(list_files(folder.path()).size(), 1U);
  EXPECT_TRUE(error_of(File::open(file, File::Mode::create_new)).is_already_exists());
  EXPECT_TRUE(error_of(replace_file(folder / "missing" / "x", "")).is_not_found());
}

}  // namespace
}  // namespace murel::test
