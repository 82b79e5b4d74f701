// The driver journal for the page, and one file with all that support asks for first.
// Any thread may call it.
#pragma once

#include <functional>

#include "app/diagnostics/driver_journal.h"

namespace murel {

struct JournalArgs {
  std::optional<uint64_t> limit;

  void describe(Fields& fields);
};

class DiagnosticsExport {
 public:
  DiagnosticsExport(const DriverJournal& journal, std::function<Json()> device_view)
      : journal_(journal), device_view_(std::move(device_view)) {}

  // The last entries, oldest first.
  [[nodiscard]] Result<Json::Array> journal_entries(const std::optional<JournalArgs>& args) const;
  // Answers the file's path.
  [[nodiscard]] Result<std::string> write() const;

 private:
  const DriverJournal& journal_;
  const std::function<Json()> device_view_;
};

}  // namespace murel
