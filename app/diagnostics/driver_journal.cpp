#include "app/diagnostics/driver_journal.h"

#include "base/log.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::diagnostics"};
constexpr std::string_view kFileName = "driver-events.jsonl";

Path older_folder(const Folders& folders) {
  const Path root = folders.local_root.value_or(
      folders.roaming_root.value_or(folders.home.value_or(folders.temp)));
  return root / "Murel" / "diagnostics";
}

void move_diagnostics(const Path& from, const Path& to) {
  for (const FileInfo& file : list_files(from)) {
    const std::string name = path_text(file.path.filename());
    const bool is_ours =
        name == kFileName || (name.starts_with("export-") && name.ends_with(".json"));
    const Path target = to / file.path.filename();
    if (!is_ours || path_exists(target) || !create_folders(to) || rename_file(file.path, target)) {
      continue;
    }
    // The two folders may lie on different file systems.
    if (const OsResult<std::string> contents = read_file(file.path);
        contents && replace_file(target, *contents)) {
      if (const OsResult<> removed = remove_file(file.path); !removed) {
        kLog.warn("diagnostics file copied but not removed file={} error={}", path_text(file.path),
                  removed.error());
      }
    }
  }
}

}  // namespace

void DriverJournalEntry::describe(Fields& fields) {
  fields.record("DriverJournalEntry");
  fields.required("event_id", event_id);
  fields.required("at", at);
  fields.required("event", event);
  fields.required("outcome", outcome);
  fields.add("code", code).omit_if_absent();
  fields.add("trace_id", trace_id).omit_if_absent();
  fields.add("package_source", package_source).omit_if_absent();
  fields.add("package_key", package_key).omit_if_absent();
  fields.add("hardware_id", hardware_id).omit_if_absent();
  fields.add("instance_id", instance_id).omit_if_absent();
}

DriverJournal::DriverJournal(const Folders& folders)
    : folder_(folders.app_data().value_or(folders.temp) / "diagnostics") {
  move_diagnostics(older_folder(folders), folder_);
}

Path DriverJournal::path() const { return folder_ / kFileName; }

void DriverJournal::append(const DriverJournalEntry& entry) {
  const std::string line = to_json(entry).dump() + '\n';
  const std::lock_guard lock(mutex_);
  if (const OsResult<> created = create_folders(folder_); !created) {
    kLog.warn("journal dir create failed: {}", created.error());
  } else if (OsResult<File> file = File::open(path(), File::Mode::append); !file) {
    kLog.warn("journal open failed: {}", file.error());
  } else if (const OsResult<> written = file->write(line); !written) {
    kLog.warn("journal append failed: {}", written.error());
  }
}

}  // namespace murel
