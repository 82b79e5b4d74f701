#include "app/runtime_engine/page_reports.h"

#include <utility>

namespace murel::engine {
namespace {

constexpr double kHoldBackMs = 16;

}  // namespace

void PageReports::report(std::string_view event, Json payload) {
  if (held_back_.empty() && allowance_.take(rt_.now_ms())) {
    events_.emit_to(kMappingWindow, event, payload);
    return;
  }
  held_back_[event] = std::move(payload);
  if (!flush_timer_.is_pending()) {
    flush_timer_.schedule(kHoldBackMs, [this] { flush(); });
  }
}

void PageReports::flush() {
  for (const auto& [event, payload] : std::exchange(held_back_, {})) {
    events_.emit_to(kMappingWindow, event, payload);
  }
}

}  // namespace murel::engine
