#include "app/diagnostics/driver_journal.h"

#include <gmock/gmock.h>

#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

TEST(DriverJournal, BringsOverTheOlderFolderWithoutOverwritingAndAppends) {
  const TempFolder root;
  const Path older = "local/Murel/diagnostics";
  const Path current = "roaming/com.ravlo.murel/diagnostics";
  root.write(older / "driver-events.jsonl", "1\n");
  root.write(older / "export-1.json", "older");
  root.write(older / "other.json", "");
  root.write(current / "export-1.json", "current");

  DriverJournal journal(root.folders());
  journal.append({.event_id = "id",
                  .at = "now",
                  .event = JournalEvent::driver_install,
                  .outcome = JournalOutcome::fail,
                  .trace_id = "t"});

  EXPECT_EQ(
      must(read_file(journal.path())),
      "1\n"
      R"({"event_id":"id","at":"now","event":"driver_install","outcome":"fail","trace_id":"t"})"
      "\n");
  EXPECT_EQ(must(read_file(root / current / "export-1.json")), "current");
  EXPECT_EQ(list_files(root / older).size(), 2U);
}

}  // namespace
}  // namespace murel::test
