// Reads back numbered lines of which some were left out, each run of them counted by one line
// where it would have been.
#pragma once

#include <regex>
#include <string_view>

namespace murel::test {

struct CountedLines {
  // The lines that came and those counted, which is the next number expected.
  int accounted = 0;
  // How many lines counted others.
  int counts = 0;
};

// `logged` and `counted` each hold one group of digits: a line's own number, and how many it
// counts. A line out of its place fails the test.
CountedLines follow_counted_lines(std::string_view text, const std::regex& logged,
                                  const std::regex& counted);

}  // namespace murel::test
