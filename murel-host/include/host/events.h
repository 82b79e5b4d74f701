// How the application tells its pages something. Any thread may emit, and none waits for a page.
// An event for a window that does not exist is dropped.
#pragma once

#include <string_view>

#include "base/json.h"

namespace murel {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kMappingWindow = "mapping";
inline constexpr std::string_view kProbeWindow = "native-probe";

class EventSink {
 public:
  virtual ~EventSink() = default;

  virtual void emit(std::string_view event, const Json& payload) = 0;
  virtual void emit_to(std::string_view window, std::string_view event, const Json& payload) = 0;
};

}  // namespace murel
