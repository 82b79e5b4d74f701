#pragma once

#include "app/hid/log.h"
#include "host/events.h"

namespace murel {

// Tells the page that something has gone wrong with the running session.
inline void hid_session_emit(EventSink& events, std::string_view code, std::string_view message) {
  kHidLog.warn("hid session failure code={} message={}", code, message);
  events.emit("murel://hid-session", Json::object({{"code", code}, {"message", message}}));
}

}  // namespace murel
