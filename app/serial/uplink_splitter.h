// Separates the bridge's one byte stream into text lines and app-link frames, which may follow or
// interrupt each other in any order. Noise costs what it touches and no more. One thread.
#pragma once

#include <variant>

#include "base/bytes.h"
#include "base/time.h"

namespace murel {

// A line of printable ASCII without its end, or a whole valid frame as it came.
using UplinkItem = std::variant<std::string, Bytes>;

class UplinkSplitter {
 public:
  // Answers what these bytes complete.
  std::vector<UplinkItem> feed(ByteView bytes, Instant now);

 private:
  // Answers how many bytes were used; 0 to wait for more.
  size_t take_next(ByteView bytes, Instant now, std::vector<UplinkItem>& items);
  void take_text_byte(uint8_t byte, std::vector<UplinkItem>& items);

  Bytes buffer_;
  std::string line_;
  std::optional<Instant> partial_frame_since_;
};

}  // namespace murel
