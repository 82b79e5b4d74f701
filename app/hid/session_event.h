#pragma once

#include "app/hid/log.h"
#include "host/events.h"

namespace murel {

// Tells the page of an end of the running session's input that it did not ask for, without a
// warning: for one that is no failure, such as a stream client that closed in order.
inline void hid_session_tell(EventSink& events, std::string_view code, std::string_view message) {
  events.emit("murel://hid-session", Json::object({{"code", code}, {"message", message}}));
}

// Tells the page that something has gone wrong with the running session.
inline void hid_session_emit(EventSink& events, std::string_view code, std::string_view message) {
  kHidLog.warn("hid session failure code={} message={}", code, message);
  hid_session_tell(events, code, message);
}

}  // namespace murel
