#include "app/troubleshooting/troubleshooting_commands.h"

#include "app/troubleshooting/diag_session.h"
#include "app/troubleshooting/diagnostics_export.h"
#include "app/troubleshooting/feedback.h"
#include "app/troubleshooting/temp_logs.h"

namespace murel {

void register_troubleshooting_commands(CommandTable& commands) {
  commands.add_task("diag_session_replay", {}, &DiagSessionRecorder::replay);
  commands.add_task("diagnostics_journal", {"args"}, &DiagnosticsExport::journal_entries);
  commands.add_task("diagnostics_export", {}, &DiagnosticsExport::write);
  commands.add_task("feedback_diagnose_usb", {}, &Feedback::diagnose_usb);
  commands.add_task("feedback_upload_usb_diagnose", {"args"}, &Feedback::upload_usb_diagnose);
  commands.add_task("feedback_upload_logs", {"args"}, &Feedback::upload_logs);
  commands.add_task("temp_log_storage_stats", {}, &TempLogs::storage_stats);
  commands.add_task("clear_temp_logs", {}, &TempLogs::clear);
}

}  // namespace murel
