// A failure of the serial link. Callers branch on the kind.
#pragma once

#include <string>

#include "base/result.h"

namespace murel {

struct SerialError {
  enum class Kind { not_connected, invalid_input, timed_out, system };

  Kind kind = Kind::system;
  std::string text{};
};

template <class T = void>
using SerialResult = Result<T, SerialError>;

}  // namespace murel
