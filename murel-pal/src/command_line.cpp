#include "base/text.h"
#include "pal/process.h"

namespace murel {

std::string quote_windows_arg(std::string_view argument) {
  const std::vector<std::string_view> words = split_words(argument);
  if (words.size() == 1 && words[0] == argument && !contains(argument, "\"")) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char character : argument) {
    if (character == '"') {
      quoted.append(backslashes + 1, '\\');
    }
    backslashes = character == '\\' ? backslashes + 1 : 0;
    quoted += character;
  }
  return quoted.append(backslashes, '\\') + '"';
}

}  // namespace murel
