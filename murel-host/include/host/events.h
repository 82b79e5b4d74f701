// How the application tells its pages something. Any thread may emit, and none waits for a page.
// An event for a window that does not exist is dropped.
#pragma once

#include <string_view>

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
};

}  // namespace murel
