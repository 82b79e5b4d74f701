// The logs that only serve one investigation and can grow large: how much room they take, and
// clearing them. Any thread may call it.
#pragma once

#include <functional>

#include "base/files.h"
#include "base/json_record.h"

namespace murel {

struct StorageStats {
  uint64_t files = 0;
  uint64_t bytes = 0;

  void describe(Fields& fields);
};

class TempLogs {
 public:
  using OpenFiles = std::function<std::vector<Path>()>;

  TempLogs(std::optional<Path> app_data, OpenFiles open_files)
      : app_data_(std::move(app_data)), open_files_(std::move(open_files)) {}

  StorageStats storage_stats() const;
  // Answers what was removed. A file that is being written stays.
  StorageStats clear() const;

 private:
  std::vector<FileInfo> files() const;

  const std::optional<Path> app_data_;
  const OpenFiles open_files_;
};

}  // namespace murel
