#include "app/troubleshooting/feedback.h"

#include "app/cursor_link/cursor_link_state.h"
#include "app/diagnostics/core_info.h"
#include "app/troubleshooting/diag_session.h"
#include "app/troubleshooting/usb_diagnose.h"
#include "core/zip_archive.h"

namespace murel {
namespace {

// Recordings pile up until the user clears them, and the upload has one time limit.
constexpr uint64_t kMaxBundleContents = uint64_t{64} * 1024 * 1024;

// The user's words, the paired phone's key, and what the connected phone has told about itself.
FeedbackLogRecord log_record(std::string tag, const FeedbackArgs& args, CursorLinkState& phone) {
  FeedbackLogRecord record{std::move(tag), args.title.value_or(""), args.description.value_or("")};
  if (const std::optional<TrustedDevice> paired = phone.link.trust.load()) {
    record.device_key = paired->device_key;
  }
  if (const std::optional<DeviceFingerprint> device = phone.peer_snapshot()) {
    const std::optional<HandshakeOutcome> handshake = phone.link.record()->negotiation;
    record.phone = FeedbackPhone{device->brand, device->model, device->api,
                                 handshake ? handshake->app_version : ""};
  }
  return record;
}

class Bundle {
 public:
  explicit Bundle(FeedbackLogRecord record) : record_(std::move(record)) {}

  void add_file(std::string_view folder_in_bundle, const std::optional<FileInfo>& file) {
    if (!file) {
      return;
    }
    std::string name = fmt::format("{}/{}", folder_in_bundle, path_text(file->path.filename()));
    if (size_ + file->size > kMaxBundleContents) {
      leave_out(name, "too large");
    } else if (OsResult<std::string> contents = read_file(file->path)) {
      size_ += contents->size();
      listed_.push_back(Json::object({{"name", name}, {"bytes", contents->size()}}));
      files_.push_back({std::move(name), std::move(*contents)});
    } else {
      leave_out(name, contents.error().text());
    }
  }

  // The names carry their time, so this takes the newest first.
  void add_folder(const Path& app_data, std::string_view folder, std::string_view prefix,
                  std::string_view suffix) {
    std::vector<FileInfo> found = list_files(app_data / folder);
    std::ranges::reverse(found);
    for (const FileInfo& file : found) {
      const std::string name = path_text(file.path.filename());
      if (name.starts_with(prefix) && name.ends_with(suffix)) {
        add_file(folder, file);
      }
    }
  }

  ApiResult<LogUploadResult> upload(ApiClient& api, std::string_view language) && {
    if (files_.empty()) {
      return api_failure("nothing_to_upload");
    }
    const Json manifest = Json::object({{"core", to_json(CoreInfo{})},
                                        {"createdAt", format_utc()},
                                        {"tag", record_.tag},
                                        {"files", listed_},
                                        {"leftOut", left_out_}});
    files_.insert(files_.begin(), {"manifest.json", manifest.dump_pretty() + '\n'});
    const Result<Bytes> archive = write_zip(files_);
    if (!archive) {
      return api_failure("internal_error", archive.error());
    }
    return api_feedback_logs_upload(api, *archive,
                                    fmt::format("murel-{}-{}.zip", record_.tag, unix_millis()),
                                    record_, language);
  }

 private:
  void leave_out(std::string_view name, std::string_view reason) {
    left_out_.push_back(Json::object({{"name", name}, {"reason", reason}}));
  }

  const FeedbackLogRecord record_;
  std::vector<ZipFile> files_;
  uint64_t size_ = 0;
  Json::Array listed_;
  Json::Array left_out_;
};

}  // namespace

void FeedbackArgs::describe(Fields& fields) {
  fields.record("FeedbackArgs");
  fields.required("language", language);
  fields.add("title", title);
  fields.add("description", description);
}

void UsbDiagnosis::describe(Fields& fields) {
  fields.add("path", path);
  fields.add("text", text);
}

Result<UsbDiagnosis> Feedback::diagnose_usb() {
  const std::string text = usb_diagnose_text(usb_.enumerate());
  const OsResult<> written = create_folders(journal_.folder()).and_then([&] {
    return replace_file(usb_log_path(), text);
  });
  if (!written) {
    return fail("usb_diagnose_write_failed: {}", written.error());
  }
  return UsbDiagnosis{path_text(usb_log_path()), text};
}

ApiResult<LogUploadResult> Feedback::upload_usb_diagnose(const FeedbackArgs& args) {
  return cloud_.run("feedback_upload_usb_diagnose",
                    [&](ApiClient& api) -> ApiResult<LogUploadResult> {
                      if (!regular_file_info(usb_log_path())) {
                        if (const Result<UsbDiagnosis> made = diagnose_usb(); !made) {
                          return api_failure("nothing_to_upload", made.error());
                        }
                      }
                      Bundle bundle(log_record("usb-diagnose", args, phone_));
                      bundle.add_file("diagnostics", regular_file_info(usb_log_path()));
                      return std::move(bundle).upload(api, args.language);
                    });
}

ApiResult<LogUploadResult> Feedback::upload_logs(const FeedbackArgs& args) {
  return cloud_.run("feedback_upload_logs", [&](ApiClient& api) {
    Bundle bundle(log_record("logs", args, phone_));
    bundle.add_file("diagnostics", regular_file_info(journal_.path()));
    if (app_data_) {
      bundle.add_folder(*app_data_, "logs", "murel.", ".log");
      bundle.add_folder(*app_data_, kRecordingsFolder, "diag-", ".jsonl");
    }
    return std::move(bundle).upload(api, args.language);
  });
}

}  // namespace murel
