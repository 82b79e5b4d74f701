// An EventSink that keeps what it is given. Any thread may use it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "host/events.h"
#include "tests/support/basics/basics.h"

namespace murel::test {

struct Event {
  std::string name;
  std::optional<std::string> window;
  Json payload;
};

class RecordedEvents final : public EventSink {
 public:
  using Filter = std::function<bool(const Json& payload)>;

  void emit(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view window, std::string_view event, const Json& payload) override;

  // Waits for the first such event that no earlier call has answered; throws when none comes.
  Event next(std::string_view name, const Filter& filter = {});
  // Everything so far, taken or not.
  std::vector<Json> payloads(std::string_view name) const;
  std::vector<Event> all() const;

 private:
  void record(Event event);

  mutable std::mutex mutex_;
  std::condition_variable recorded_;
  std::vector<Event> events_;
  std::vector<bool> taken_;
};

}  // namespace murel::test
