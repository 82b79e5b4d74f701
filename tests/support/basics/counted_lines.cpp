#include "tests/support/basics/counted_lines.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace murel::test {

CountedLines follow_counted_lines(std::string_view text, const std::regex& logged,
                                  const std::regex& counted) {
  CountedLines lines;
  for (const std::string_view piece : split(text, '\n')) {
    const std::string line(piece);
    std::smatch found;
    if (std::regex_search(line, found, counted)) {
      lines.accounted += std::stoi(found[1].str());
      ++lines.counts;
    } else if (std::regex_search(line, found, logged)) {
      EXPECT_EQ(std::stoi(found[1].str()), lines.accounted++);
    }
  }
  return lines;
}

}  // namespace murel::test
