#include "app/troubleshooting/temp_logs.h"

#include "app/cursor_link/raw_test/raw_test.h"
#include "app/runtime_engine/io_trace.h"
#include "app/troubleshooting/diag_session.h"
#include "base/links.h"

namespace murel {

void StorageStats::describe(Fields& fields) {
  fields.add("files", files);
  fields.add("bytes", bytes);
}

std::vector<FileInfo> TempLogs::files() const {
  std::vector<FileInfo> found;
  for (const std::string_view name :
       names(engine::IoTrace::kTopic, RuntimePerfLog::kTopic, AimingDebugLog::kTopic,
             kRecordingsFolder, kRawTestFolder)) {
    if (app_data_ && !is_link(*app_data_ / name)) {
      std::ranges::move(list_files(*app_data_ / name), std::back_inserter(found));
    }
  }
  return found;
}

StorageStats TempLogs::storage_stats() const {
  StorageStats found;
  for (const FileInfo& file : files()) {
    ++found.files;
    found.bytes += file.size;
  }
  return found;
}

StorageStats TempLogs::clear() const {
  // In this order, so that a file opened meanwhile is either not listed or known to be open.
  const std::vector<FileInfo> listed = files();
  const std::vector<Path> open = open_files_();
  StorageStats removed;
  for (const FileInfo& file : listed) {
    if (std::ranges::count(open, file.path) == 0 && remove_file(file.path)) {
      ++removed.files;
      removed.bytes += file.size;
    }
  }
  return removed;
}

}  // namespace murel
