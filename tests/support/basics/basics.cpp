#include "tests/support/basics/basics.h"

#include <algorithm>

#include "base/crypto.h"
#include "base/text.h"
#include "base/thread.h"

namespace murel::test {

bool eventually(const std::function<bool()>& condition, Duration timeout) {
  const Instant deadline = deadline_after(timeout);
  while (!condition()) {
    if (steady_now() >= deadline || !this_thread::sleep_for(2ms)) {
      return condition();
    }
  }
  return true;
}

Json json(std::string_view text) { return must(Json::parse(text)); }

size_t count_of(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

std::vector<Json> read_json_lines(const Path& file) {
  const std::string contents = read_file(file).value_or("");
  std::vector<std::string_view> lines = split(contents, '\n');
  // What follows the last line feed is nothing, or a line that is still being written.
  lines.pop_back();
  std::vector<Json> values;
  std::ranges::transform(lines, std::back_inserter(values), json);
  return values;
}

TempFolder::TempFolder()
    : path_(std::filesystem::temp_directory_path() / ("murel-test-" + to_hex(random_bytes(6)))) {
  must(create_folders(path_ / "temp"));
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Path TempFolder::write(const Path& relative, std::string_view contents) const {
  Path file = path_ / relative;
  must(create_folders(file.parent_path()));
  must(write_file(file, contents));
  return file;
}

Folders TempFolder::folders() const {
  return {.roaming_root = path_ / "roaming",
          .local_root = path_ / "local",
          .program_data = path_ / "program-data",
          .home = path_ / "home",
          .temp = path_ / "temp",
          .executable = path_ / "bin" / "murel.exe"};
}

Path program_folder() { return must(current_executable()).parent_path(); }

// Found from build/<preset>/bin, because a compiled-in path would defeat the compiler cache.
Path source_file(const Path& relative) {
  return program_folder().parent_path().parent_path().parent_path() / relative;
}

}  // namespace murel::test
