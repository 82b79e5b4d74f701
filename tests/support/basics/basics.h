// What nearly every test needs. These throw where a test's own preparation fails.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.h"
#include "pal/folders.h"

namespace murel::test {

// How long to wait for something that should happen. Generous: it costs nothing when it does.
inline constexpr Duration kPatience = 30s;

inline Instant patience() { return deadline_after(kPatience); }

// A sanitizer keeps freed memory, so figures of memory mean nothing under one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// Waits for a condition, never for a fixed time: EXPECT_TRUE(eventually([&] { return done; })).
[[nodiscard]] bool eventually(const std::function<bool()>& condition, Duration timeout = kPatience);

Json json(std::string_view text);
std::vector<Json> read_json_lines(const Path& file);
// How often `part` begins in `text`, as in a log.
size_t count_of(std::string_view text, std::string_view part);

template <class E>
std::string error_text(const E& error) {
  if constexpr (requires { error.dump(); }) {
    return error.dump();
  } else if constexpr (requires { error.text(); }) {
    return error.text();
  } else if constexpr (requires { error.text; }) {
    return error.text;
  } else if constexpr (requires { error.message; }) {
    return error.message;
  } else if constexpr (std::is_convertible_v<E, std::string>) {
    return error;
  } else {
    return "an error";
  }
}

// The value of a Result that should have succeeded.
template <class T, class E>
T must(Result<T, E> result) {
  if (!result) {
    throw std::runtime_error("unexpected failure: " + error_text(result.error()));
  }
  if constexpr (!std::is_void_v<T>) {
    return std::move(*result);
  }
}

// The error of a Result that should have failed.
template <class T, class E>
E error_of(const Result<T, E>& result) {
  if (result) {
    throw std::runtime_error("unexpected success");
  }
  return result.error();
}

// Removed, with all in it, when the object goes.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const Path& path() const { return path_; }
  Path operator/(const Path& relative) const { return path_ / relative; }
  // Creates missing folders, and answers the file's path.
  Path write(const Path& relative, std::string_view contents) const;
  // The application's folders, all inside this one; the executable is said to be in "bin".
  Folders folders() const;

 private:
  Path path_;
};

// Where this build's programs are.
Path program_folder();
// A file of the repository, by its path from the root.
Path source_file(const Path& relative);

}  // namespace murel::test
