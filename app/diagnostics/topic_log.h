// Topic logs: one file of JSON lines for each topic and run, in the application data folder.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "base/files.h"

namespace murel {

struct TopicFile {
  // Creates "<topic>/<topic>-<Unix milliseconds>.jsonl" and writes its header line.
  [[nodiscard]] static Result<TopicFile> create(const std::optional<Path>& app_data,
                                                std::string_view topic, std::string_view note);

  Path path;
  File file;
};

// Opened by its first line. Any thread may append; each line is written whole, and at once.
class TopicLog {
 public:
  TopicLog(std::optional<Path> app_data, std::string_view topic, std::string_view note);

  // Answers the file's path.
  [[nodiscard]] Result<std::string> append(std::string_view line);
  std::optional<Path> open_path() const;

 private:
  const std::optional<Path> app_data_;
  const std::string topic_;
  const std::string note_;
  mutable std::mutex mutex_;
  std::optional<TopicFile> open_;
};

struct RuntimePerfLog : TopicLog {
  static constexpr std::string_view kTopic = "runtime-perf";
  explicit RuntimePerfLog(std::optional<Path> app_data)
      : TopicLog(std::move(app_data), kTopic, "Murel runtime perf diagnostics") {}
};

struct AimingDebugLog : TopicLog {
  static constexpr std::string_view kTopic = "aiming-debug";
  explicit AimingDebugLog(std::optional<Path> app_data)
      : TopicLog(std::move(app_data), kTopic, "Murel aiming sensitivity diagnostics") {}
};

// For the `ts` key of a runtime-performance line.
inline std::string perf_log_timestamp() { return format_local(); }

}  // namespace murel
