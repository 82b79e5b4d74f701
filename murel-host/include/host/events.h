// How the application tells its pages something. Any thread may emit, and none waits for a page.
// An event for a window that does not exist is dropped.
#pragma once

#include <string_view>
#include <utility>

#include "base/json.h"

namespace murel {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kMappingWindow = "mapping";
inline constexpr std::string_view kProbeWindow = "native-probe";
// Told to every page, with the label of the window whose page's process ended; that window goes.
inline constexpr std::string_view kPageEndedEvent = "murel://page-ended";

class EventSink {
 public:
  virtual ~EventSink() = default;

  virtual void emit(std::string_view event, const Json& payload) = 0;
  virtual void emit_to(std::string_view window, std::string_view event, const Json& payload) = 0;
  // The same, for an event that another party's traffic caused, such as a phone's report: where
  // such events are dropped for a page that falls behind, the log lines that count them are among
  // those that peers may fill.
  virtual void emit_caused_by_peer(std::string_view event, const Json& payload) {
    emit(event, payload);
  }
  // For `OwedEvent`.
  virtual void owe_event() {}
  virtual void emit_owed(std::string_view event, const Json& payload) { emit(event, payload); }
  virtual void owed_event_untold() {}
};

// The event that tells the end of work that a command began and that goes on after its reply, such
// as a download: owed from its construction as a reply is, so that it is never dropped and a caller
// that ends its input first still hears it. Let go untold when destroyed, as when the work ends the
// program itself.
class OwedEvent {
 public:
  OwedEvent() = default;
  explicit OwedEvent(EventSink& events) : events_(&events) { events.owe_event(); }
  OwedEvent(OwedEvent&& other) noexcept : events_(std::exchange(other.events_, nullptr)) {}
  OwedEvent& operator=(OwedEvent&& other) noexcept {
    if (this != &other) {
      let_go();
      events_ = std::exchange(other.events_, nullptr);
    }
    return *this;
  }
  OwedEvent(const OwedEvent&) = delete;
  OwedEvent& operator=(const OwedEvent&) = delete;
  ~OwedEvent() { let_go(); }

  // Once; nothing after.
  void emit(std::string_view event, const Json& payload) {
    if (EventSink* const events = std::exchange(events_, nullptr)) {
      events->emit_owed(event, payload);
    }
  }

 private:
  void let_go() {
    if (EventSink* const events = std::exchange(events_, nullptr)) {
      events->owed_event_untold();
    }
  }

  EventSink* events_ = nullptr;
};

}  // namespace murel
