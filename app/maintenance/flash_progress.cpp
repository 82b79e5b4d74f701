#include "app/maintenance/flash_progress.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr Duration kTickInterval = 250ms;
constexpr float kMaxProgress = 0.95F;

std::optional<double> fraction_in(std::string_view word) {
  if (word.ends_with('%')) {
    const std::optional<double> percent = parse_double(word.substr(0, word.size() - 1));
    return percent >= 0 && percent <= 100 ? std::optional(*percent / 100) : std::nullopt;
  }
  const size_t slash = word.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<double> done = parse_double(word.substr(0, slash));
  const std::optional<double> total = parse_double(word.substr(slash + 1));
  return done >= 0 && total > 0 && *done <= *total && std::isfinite(*done)
             ? std::optional(*done / *total)
             : std::nullopt;
}

}  // namespace

void FlashProgressEvent::describe(Fields& fields) {
  fields.record("FlashProgressEvent");
  fields.add("kind", kind);
  fields.add("line", line);
  fields.add("success", success);
  fields.add("phase", phase);
  fields.add("progress", progress);
  fields.add("etaMs", eta_ms);
}

std::optional<float> flash_output_percent_parse(std::string_view line) {
  for (const std::string_view word : split_words(line)) {
    if (const std::optional<double> fraction = fraction_in(word)) {
      return static_cast<float>(*fraction);
    }
  }
  return std::nullopt;
}

FlashProgressEvent flash_progress_event(const FlashPhase& phase, Duration elapsed, float reported) {
  const auto by_time = static_cast<float>(as_seconds(elapsed) / as_seconds(phase.estimate));
  return {.kind = "progress",
          .phase = phase.name,
          .progress = std::clamp(std::max(reported, by_time), 0.0F, kMaxProgress),
          .eta_ms = saturating_cast<uint64_t>(whole_millis(phase.estimate - elapsed))};
}

FlashTicker::FlashTicker(EventSink& events, const FlashPhase& phase) {
  flash_progress_event(phase, 0s, 0).emit(events);
  thread_ =
      Thread::start_essential("murel-flash-ticker", [this, &events, phase, start = steady_now()] {
        while (this_thread::sleep_for(kTickInterval)) {
          flash_progress_event(phase, steady_now() - start, reported_).emit(events);
        }
      });
}

}  // namespace murel
