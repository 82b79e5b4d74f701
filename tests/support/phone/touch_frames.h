// How a phone's touch driver groups touch reports into frames, as a real kernel's showed: a
// non-zero contact count is the number of reports that make up the frame, a zero keeps the last
// such number, and the frame is handed on, and so shown, once that many reports have come.
// Each report holds one contact; the driver keeps the others as they were. One thread.
#pragma once

#include <cstdint>

namespace murel::test {

class TouchFrames {
 public:
  // Answers whether this report completes a frame.
  bool take(uint8_t contact_count) {
    if (contact_count != 0) {
      expected_ = contact_count;
    }
    if (++received_ < expected_) {
      return false;
    }
    received_ = 0;
    return true;
  }

 private:
  unsigned expected_ = 0;
  unsigned received_ = 0;
};

}  // namespace murel::test
