#include "core/api/transfers.h"

#include "base/text.h"

namespace murel {
namespace {

constexpr size_t kMaxDownloadSize = size_t{256} * 1024 * 1024;

ApiResult<FetchedReply> transfer(HttpAgent& agent, const OutgoingRequest& request, size_t max_size,
                                 const char* failure_code) {
  Result<FetchedReply> reply = agent.fetch(request, max_size);
  if (!reply) {
    return api_failure(failure_code, reply.error());
  }
  if (reply->head.succeeded()) {
    return std::move(*reply);
  }
  const bool is_readable = reply->body && reply->body->size() <= kMaxReplySize;
  return fail(ApiError{
      .code = failure_code,
      .status = reply->head.status,
      .developer_message = is_readable ? error_page_excerpt(request.url, *reply->body) : ""});
}

}  // namespace

void UploadDescriptor::describe(Fields& fields) {
  fields.record("UploadDescriptor");
  fields.add("method", method);
  fields.required("url", url);
  fields.add("headers", headers);
}

ApiResult<> api_upload_presigned(ApiClient& api, const std::string& method, const std::string& url,
                                 const HeaderList& headers, ByteView body) {
  MUREL_TRY(transfer(api.agent(), {method, url, headers, text_of(body)}, kMaxReplySize,
                     "basemap_upload_failed"));
  return {};
}

ApiResult<Download> api_download_bytes(ApiClient& api, const std::string& url,
                                       DownloadPatience patience) {
  const OutgoingRequest request{.url = url, .patience = patience};
  ApiResult<FetchedReply> reply =
      transfer(api.agent(), request, kMaxDownloadSize, "basemap_download_failed");
  MUREL_TRY(reply);
  if (!reply->body) {
    return api_failure("network_error", reply->body.error());
  }
  return Download{std::move(*reply->body), reply->head.content_type};
}

}  // namespace murel
