// An error of the operating system: errno on Linux, the last-error code on Windows.
#pragma once

#include <fmt/core.h>

#include <string>
#include <system_error>

#include "base/result.h"

namespace murel {

struct OsError {
  int code = 0;

  // The calling thread's most recent error.
  static OsError last();
  // For the errors of std::filesystem and Asio.
  static OsError from(const std::error_code& error);

  // The system's message followed by " (os error N)".
  std::string text() const;
  bool is_not_found() const;
  bool is_already_exists() const;

  bool operator==(const OsError&) const = default;
};

template <class T = void>
using OsResult = Result<T, OsError>;

}  // namespace murel

template <>
struct fmt::formatter<murel::OsError> : fmt::formatter<fmt::string_view> {
  auto format(const murel::OsError& error, fmt::format_context& context) const {
    return fmt::format_to(context.out(), "{}", error.text());
  }
};
