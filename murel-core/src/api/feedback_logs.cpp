#include "core/api/feedback_logs.h"

#include "api/requests.h"
#include "core/api/transfers.h"

namespace murel {
namespace {

struct LogUploadSession {
  UploadDescriptor upload;
  std::string object_key;

  void describe(Fields& fields) {
    fields.record("LogUploadSession");
    fields.required("upload", upload);
    fields.required("objectKey", object_key);
  }
};

struct LogCreatedResponse {
  std::optional<int64_t> id;

  void describe(Fields& fields) {
    fields.record("LogCreatedResponse");
    fields.add("id", id);
  }
};

Json log_create_body(const FeedbackLogRecord& record, std::string_view object_key) {
  Fields body;
  body.computed("tag", record.tag);
  body.computed("title", record.title);
  body.computed("description", record.description);
  body.computed("objectKey", object_key);
  body.computed("deviceKey", record.device_key);
  body.computed("sessionId", record.session_id);
  body.computed("phone", to_json(record.phone)).omit_if_absent();
  return body.write();
}

}  // namespace

void FeedbackPhone::describe(Fields& fields) {
  fields.record("FeedbackPhone");
  fields.add("brand", brand);
  fields.add("model", model);
  fields.add("androidApi", android_api).omit_if_absent();
  fields.add("appVersion", app_version);
}

void LogUploadResult::describe(Fields& fields) {
  fields.record("LogUploadResult");
  fields.add("id", id);
  fields.add("objectKey", object_key);
}

ApiResult<LogUploadResult> api_feedback_logs_upload(ApiClient& api, ByteView archive,
                                                    std::string_view filename,
                                                    const FeedbackLogRecord& record,
                                                    std::string_view language) {
  if (archive.empty()) {
    return api_failure("nothing_to_upload");
  }
  AccountRequests requests(api, language);
  const ApiResult<LogUploadSession> session = requests.call<LogUploadSession>(
      "POST", "/feedback/logs/upload-sessions",
      Json::object_in_order(
          {{"tag", record.tag}, {"filename", filename}, {"sizeBytes", archive.size()}}));
  MUREL_TRY(session);

  const UploadDescriptor& target = session->upload;
  if (ApiResult<> sent =
          api_upload_presigned(api, target.method, target.url, target.header_list(), archive);
      !sent) {
    sent.error().code = "upload_failed";
    return fail(sent.error());
  }

  const ApiResult<LogCreatedResponse> created = requests.call<LogCreatedResponse>(
      "POST", "/feedback/logs", log_create_body(record, session->object_key));
  MUREL_TRY(created);
  return LogUploadResult{created->id, session->object_key};
}

}  // namespace murel
