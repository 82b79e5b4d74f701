#include "app/troubleshooting/diagnostics_export.h"

#include "app/diagnostics/core_info.h"
#include "app/troubleshooting/json_lines.h"

namespace murel {
namespace {

constexpr uint64_t kDefaultJournalLimit = 200;

}  // namespace

void JournalArgs::describe(Fields& fields) {
  fields.record("JournalArgs");
  fields.add("limit", limit);
}

Result<Json::Array> DiagnosticsExport::journal_entries(
    const std::optional<JournalArgs>& args) const {
  OsResult<Json::Array> entries = read_json_objects(journal_.path());
  if (!entries) {
    return fail("journal_read_failed: {}", entries.error());
  }
  std::erase_if(*entries, [](const Json& line) { return !from_json<DriverJournalEntry>(line); });
  const uint64_t limit = args.value_or(JournalArgs{}).limit.value_or(kDefaultJournalLimit);
  entries->erase(entries->begin(), entries->end() - std::min<uint64_t>(limit, entries->size()));
  return std::move(*entries);
}

Result<std::string> DiagnosticsExport::write() const {
  const Result<Json::Array> journal = journal_entries(JournalArgs{UINT64_MAX});
  MUREL_TRY(journal);
  const Json contents = Json::object(
      {{"core", to_json(CoreInfo{})}, {"devices", device_view_()}, {"journal", *journal}});
  const Path path = journal_.folder() / fmt::format("export-{}.json", unix_millis());
  const OsResult<> written = create_folders(journal_.folder()).and_then([&] {
    return replace_file(path, contents.dump_pretty() + '\n');
  });
  if (!written) {
    return fail("diagnostics_export_failed: {}", written.error());
  }
  return path_text(path);
}

}  // namespace murel
