// The audit file of driver work: one JSON line for each step. Any thread may append.
#pragma once

#include <mutex>

#include "base/crypto.h"
#include "base/json_record.h"
#include "pal/folders.h"

namespace murel {

enum class JournalEvent {
  driver_lookup,
  package_verify,
  driver_install,
  driver_restore,
  aoa_reenumerate,
  temp_driver_cleanup,
};
constexpr auto enum_names(JournalEvent) {
  return names("driver_lookup", "package_verify", "driver_install", "driver_restore",
               "aoa_reenumerate", "temp_driver_cleanup");
}

enum class JournalOutcome { ok, fail, skipped };
constexpr auto enum_names(JournalOutcome) { return names("ok", "fail", "skipped"); }

struct DriverJournalEntry {
  std::string event_id = random_uuid();
  std::string at = format_utc();
  JournalEvent event = JournalEvent::driver_lookup;
  JournalOutcome outcome = JournalOutcome::ok;
  std::optional<std::string> code{};
  std::optional<std::string> trace_id{};
  std::optional<std::string> package_source{};
  std::optional<std::string> package_key{};
  std::optional<std::string> hardware_id{};
  std::optional<std::string> instance_id{};

  void describe(Fields& fields);
};

class DriverJournal {
 public:
  // Also brings over the journal and the exports that earlier versions kept in another folder.
  explicit DriverJournal(const Folders& folders);

  // A failure is logged; driver work goes on without its record.
  void append(const DriverJournalEntry& entry);

  // The diagnostics folder, which also holds the exports.
  const Path& folder() const { return folder_; }
  Path path() const;

 private:
  const Path folder_;
  std::mutex mutex_;
};

}  // namespace murel
