// Sends an archive of logs to the service, with the user's description of the problem.
#pragma once

#include "base/bytes.h"
#include "core/api/api_client.h"

namespace murel {

struct FeedbackPhone {
  std::string brand{};
  std::string model{};
  std::optional<uint32_t> android_api{};
  std::string app_version{};

  void describe(Fields& fields);
};

struct FeedbackLogRecord {
  std::string tag{};
  std::string title{};
  std::string description{};
  std::string device_key{};
  std::string session_id{};
  std::optional<FeedbackPhone> phone{};
};

struct LogUploadResult {
  std::optional<int64_t> id{};
  std::string object_key{};

  void describe(Fields& fields);
};

[[nodiscard]] ApiResult<LogUploadResult> api_feedback_logs_upload(ApiClient& api, ByteView archive,
                                                                  std::string_view filename,
                                                                  const FeedbackLogRecord& record,
                                                                  std::string_view language);

}  // namespace murel
