#pragma once

#include "base/log.h"

namespace murel {

inline constexpr Logger kCaptureLog{"murel_lib::mapping_native_capture"};
inline constexpr Logger kProbeLog{"murel_lib::native_capture_probe"};

// The capture and its probe share their parts, and each part logs in its owner's name.
struct CaptureVoice {
  Logger log;
  std::string_view prefix;
};

inline constexpr CaptureVoice kCaptureVoice{kCaptureLog, "native-capture"};
inline constexpr CaptureVoice kProbeVoice{kProbeLog, "probe"};

}  // namespace murel
