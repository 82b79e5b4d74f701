// What the page hears of a flash: the tool's lines, an estimate of the progress, and the outcome.
#pragma once

#include <atomic>

#include "base/json_record.h"
#include "base/thread.h"
#include "host/events.h"

namespace murel {

struct FlashProgressEvent {
  std::string_view kind;
  std::string line{};
  bool success = false;
  std::string_view phase{};
  float progress = 0;
  uint64_t eta_ms = 0;

  void emit(EventSink& events) const { events.emit("murel://firmware-flash", to_json(*this)); }
  void describe(Fields& fields);
};

struct FlashPhase {
  std::string_view name;
  Duration estimate;
};

inline constexpr FlashPhase kFlashWriting{"writing", 9s};
inline constexpr FlashPhase kFlashRebooting{"rebooting", 11s};

// From the first word like "37%" or "370/1000".
std::optional<float> flash_output_percent_parse(std::string_view line);

// The further of the time that has passed and what the tool has reported, but never the end.
FlashProgressEvent flash_progress_event(const FlashPhase& phase, Duration elapsed, float reported);

// Reports one phase's progress at once and then four times a second, for as long as it lives.
class FlashTicker {
 public:
  FlashTicker(EventSink& events, const FlashPhase& phase);

  // Never lowers the progress. One thread at a time.
  void raise_to(float fraction) { reported_ = std::max(reported_.load(), fraction); }

 private:
  std::atomic<float> reported_ = 0;
  Thread thread_;
};

}  // namespace murel
