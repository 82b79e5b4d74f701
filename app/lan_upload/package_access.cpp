#include "app/lan_upload/package_access.h"

#include "base/log.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::lan_upload"};

// "2026-12-12 11:48:07.12345 +00:00:00"
std::string access_time() {
  std::string time = format_utc();
  time[time.find('T')] = ' ';
  time.resize(std::max(time.find('.') + 2, time.find_last_not_of("0Z") + 1));
  return time + " +00:00:00";
}

void report_held_back(uint64_t held_back) {
  if (held_back > 0) {
    kLog.info("left out {} murel://lan-apk-access events", held_back);
  }
}

}  // namespace

PackageAccessEvents::~PackageAccessEvents() {
  teller_.stop_and_join();
  report_held_back(held_back_ + (held_ ? 1 : 0));
}

void PackageAccessEvents::tell() {
  Access access{access_time(), network_.generation()};
  const Instant now = clock_.now();
  std::unique_lock lock(mutex_);
  if (now >= next_free_ && !held_) {
    next_free_ = now + kSpacing;
    const uint64_t held_back = std::exchange(held_back_, 0);
    lock.unlock();
    return emit(access, held_back);
  }
  if (!teller_.joinable()) {
    Result<Thread> teller = Thread::start("murel-apk-event", [this] { tell_held(); });
    if (!teller) {
      ++held_back_;
      return;
    }
    teller_ = std::move(*teller);
  }
  // A later request of the same spacing takes its place.
  held_back_ += held_ ? 1 : 0;
  held_ = std::move(access);
  held_one_.notify_one();
}

void PackageAccessEvents::emit(const Access& access, uint64_t held_back) {
  report_held_back(held_back);
  events_.emit_caused_by_peer("murel://lan-apk-access",
                              Json::object({{"at", access.at}, {"generation", access.generation}}));
}

void PackageAccessEvents::tell_held() {
  std::unique_lock lock(mutex_);
  while (this_thread::wait_until(held_one_, lock, kNever, [this] { return held_.has_value(); })) {
    const Instant spacing_end = next_free_;
    lock.unlock();
    if (!clock_.sleep_until(spacing_end)) {
      return;
    }
    lock.lock();
    next_free_ = clock_.now() + kSpacing;
    const Access access = *std::exchange(held_, std::nullopt);
    const uint64_t held_back = std::exchange(held_back_, 0);
    lock.unlock();
    emit(access, held_back);
    lock.lock();
  }
}

}  // namespace murel
