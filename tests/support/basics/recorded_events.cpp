#include "tests/support/basics/recorded_events.h"

namespace murel::test {

void RecordedEvents::emit(std::string_view event, const Json& payload) {
  record({std::string(event), std::nullopt, payload});
}

void RecordedEvents::emit_to(std::string_view window, std::string_view event, const Json& payload) {
  record({std::string(event), std::string(window), payload});
}

void RecordedEvents::record(Event event) {
  const std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
  taken_.push_back(false);
  recorded_.notify_all();
}

Event RecordedEvents::next(std::string_view name, const Filter& filter) {
  std::unique_lock lock(mutex_);
  const Instant deadline = patience();
  for (size_t i = 0; recorded_.wait_until(lock, deadline, [&] { return i < events_.size(); });
       ++i) {
    if (!taken_[i] && events_[i].name == name && (!filter || filter(events_[i].payload))) {
      taken_[i] = true;
      return events_[i];
    }
  }
  throw std::runtime_error(fmt::format("no such event came: {}", name));
}

std::vector<Json> RecordedEvents::payloads(std::string_view name) const {
  std::vector<Json> found;
  for (Event& event : all()) {
    if (event.name == name) {
      found.push_back(std::move(event.payload));
    }
  }
  return found;
}

std::vector<Event> RecordedEvents::all() const {
  const std::lock_guard lock(mutex_);
  return events_;
}

}  // namespace murel::test
