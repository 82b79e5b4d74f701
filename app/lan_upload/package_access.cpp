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

PackageAccessEvents::~PackageAccessEvents() { report_held_back(held_back_); }

void PackageAccessEvents::tell() {
  const Instant now = clock_.now();
  uint64_t held_back = 0;
  {
    const std::lock_guard lock(mutex_);
    if (last_told_ && now - *last_told_ < kSpacing) {
      ++held_back_;
      return;
    }
    last_told_ = now;
    held_back = std::exchange(held_back_, 0);
  }
  report_held_back(held_back);
  events_.emit("murel://lan-apk-access",
               Json::object({{"at", access_time()}, {"generation", network_.generation()}}));
}

}  // namespace murel
