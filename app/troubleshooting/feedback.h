// Sends logs to the service as a ZIP archive with a manifest. A bundle is made from a short list of
// what may go, never from what is left after exclusions: the trust store and the input/output
// trace, which records keys, lie in the same folder. Any thread may call it; an upload blocks.
#pragma once

#include "app/account/cloud_frame.h"
#include "app/diagnostics/driver_journal.h"
#include "app/usb/usb_backend.h"
#include "core/api/feedback_logs.h"

namespace murel {

class CursorLinkState;

struct FeedbackArgs {
  std::string language;
  std::optional<std::string> title;
  std::optional<std::string> description;

  void describe(Fields& fields);
};

struct UsbDiagnosis {
  std::string path;
  std::string text;

  void describe(Fields& fields);
};

class Feedback {
 public:
  Feedback(std::optional<Path> app_data, const DriverJournal& journal, UsbBackend& usb,
           CloudFrame& cloud, CursorLinkState& phone)
      : app_data_(std::move(app_data)),
        journal_(journal),
        usb_(usb),
        cloud_(cloud),
        phone_(phone) {}

  [[nodiscard]] Result<UsbDiagnosis> diagnose_usb();
  // The log that the user has last been shown; a new one when there is none.
  [[nodiscard]] ApiResult<LogUploadResult> upload_usb_diagnose(const FeedbackArgs& args);
  // The daily logs, the recordings and the driver journal.
  [[nodiscard]] ApiResult<LogUploadResult> upload_logs(const FeedbackArgs& args);

 private:
  Path usb_log_path() const { return journal_.folder() / "usb-diagnose.log"; }

  const std::optional<Path> app_data_;
  const DriverJournal& journal_;
  UsbBackend& usb_;
  CloudFrame& cloud_;
  CursorLinkState& phone_;
};

}  // namespace murel
