// What a fuzz target defines, and how it states what must hold for every input.
#pragma once

#include "base/bytes.h"
#include "base/log.h"

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer's name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace murel::fuzz {

inline void require(bool holds, std::string_view claim) {
  if (!holds) {
    fatal(claim);
  }
}

}  // namespace murel::fuzz
