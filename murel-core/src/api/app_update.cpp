#include "core/api/app_update.h"

#include "base/crypto.h"
#include "base/text.h"

namespace murel {
namespace {

// For an installer whose size nobody gave: far above any real one, so that only a server that
// never ends its body reaches it.
constexpr uint64_t kMaxInstallerSize = uint64_t{2} * 1024 * 1024 * 1024;

struct AppUpdateResponse {
  std::optional<AppUpdateInfo> update;

  void describe(Fields& fields) {
    fields.record("AppUpdateResponse");
    fields.add("update", update);
  }
};

// Takes the reply as it streams in, into the file and into its digest.
class InstallerWriter {
 public:
  InstallerWriter(const InstallerSource& source, const Path& path,
                  const DownloadProgress& on_progress)
      : source_(source), path_(path), on_progress_(on_progress) {}

  ApiResult<> begin(const ReplyHead& head) {
    if (!head.succeeded()) {
      // Its page is read only as far as the error quotes it.
      refused_with_ = head.status;
      return {};
    }
    // Always a new file: whatever lies there may be a link, or open in someone else's hands.
    ignore_error(remove_file(path_), "the exclusive open below fails on a file still there");
    OsResult<File> file = File::open(path_, File::Mode::create_new);
    if (!file) {
      return write_failure(file.error());
    }
    file_ = std::move(*file);
    total_ = head.content_length.value_or(source_.expected_size);
    on_progress_(0, total_);
    return {};
  }

  ApiResult<> write(std::string_view bytes) {
    if (refused_with_) {
      error_page_ += bytes.substr(0, kErrorPageSearched - error_page_.size());
      if (error_page_.size() == kErrorPageSearched) {
        return fail(refusal());
      }
      return {};
    }
    received_ += bytes.size();
    if (source_.expected_size != 0 && received_ > source_.expected_size) {
      return reject("update_size_mismatch", source_.expected_size, received_);
    }
    if (received_ > kMaxInstallerSize) {
      return api_failure("update_download_failed",
                         fmt::format("the installer is larger than {} bytes", kMaxInstallerSize));
    }
    if (const OsResult<> written = file_->write(bytes); !written) {
      return write_failure(written.error());
    }
    digest_.update(bytes_of(bytes));
    on_progress_(received_, total_);
    return {};
  }

  // The server's refusal, once it has come.
  std::optional<ApiError> refused() const {
    return refused_with_ ? std::optional(refusal()) : std::nullopt;
  }

  ApiResult<> finish() {
    if (const OsResult<> closed = file_->close(); !closed) {
      return write_failure(closed.error());
    }
    if (source_.expected_size != 0 && received_ != source_.expected_size) {
      return reject("update_size_mismatch", source_.expected_size, received_);
    }
    if (const std::string md5 = to_hex(digest_.finish());
        !equals_ignoring_case(md5, source_.expected_md5)) {
      return reject("update_md5_mismatch", source_.expected_md5, md5);
    }
    return {};
  }

 private:
  static ApiResult<> write_failure(const OsError& error) {
    return api_failure("update_write_failed", error.text());
  }

  ApiError refusal() const {
    return {.code = "update_download_failed",
            .status = refused_with_,
            .developer_message = error_page_excerpt(source_.url, error_page_)};
  }

  template <class Value>
  ApiResult<> reject(std::string_view code, const Value& expected, const Value& found) {
    file_.reset();
    ignore_error(remove_file(path_),
                 "a rejected installer is never run, and the next download replaces it");
    return api_failure(code, fmt::format("expected {}, got {}", expected, found));
  }

  const InstallerSource& source_;
  const Path& path_;
  const DownloadProgress& on_progress_;
  std::optional<File> file_;
  Hasher digest_{HashAlgorithm::md5};
  uint64_t received_ = 0;
  uint64_t total_ = 0;
  std::optional<uint16_t> refused_with_;
  std::string error_page_;
};

}  // namespace

void AppUpdateInfo::describe(Fields& fields) {
  fields.record("AppUpdateInfo");
  fields.required("versionName", version_name);
  fields.required("force", force);
  fields.required("url", url);
  fields.required("size", size);
  fields.required("md5", md5);
  fields.required("contentType", content_type);
  fields.required("notices", notices);
}

ApiResult<std::optional<AppUpdateInfo>> api_app_update(ApiClient& api, std::string_view language) {
  ApiResult<AppUpdateResponse> reply =
      api.call<AppUpdateResponse>({.path = "/app-update", .language = language});
  MUREL_TRY(reply);
  return std::move(reply->update);
}

ApiResult<> app_update_download_file(HttpAgent& agent, const InstallerSource& source,
                                     const Path& file, const DownloadProgress& on_progress) {
  if (source.expected_md5.empty()) {
    return api_failure("update_md5_mismatch", "there is no digest to check the installer against");
  }
  InstallerWriter writer(source, file, on_progress);
  ApiResult<> written;
  // On a slow line an installer takes longer than a request to the service may.
  const Result<> streamed = agent.stream(
      {.url = source.url, .patience = DownloadPatience::while_bytes_arrive},
      {.on_head = [&](const ReplyHead& head) { return (written = writer.begin(head)).has_value(); },
       .on_body =
           [&](std::string_view bytes) { return (written = writer.write(bytes)).has_value(); }});
  MUREL_TRY(written);
  // Whether or not its page came whole.
  if (std::optional<ApiError> refused = writer.refused()) {
    return fail(std::move(*refused));
  }
  if (!streamed) {
    return api_failure("update_download_failed", streamed.error());
  }
  return writer.finish();
}

}  // namespace murel
