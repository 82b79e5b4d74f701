#include "core/api/transfers.h"

#include "base/text.h"

namespace murel {
namespace {

constexpr size_t kMaxDownloadSize = size_t{256} * 1024 * 1024;

// A server's error page may repeat the address that it was asked for, escaped in its own way, so
// the items are looked for one by one.
std::string without_query_of(std::string_view url, std::string text) {
  constexpr size_t kSearchedSize = 16384;
  text.resize(cut_at_boundary(text, kSearchedSize).size());
  const size_t mark = url.find('?');
  for (const std::string_view item :
       split(mark == std::string_view::npos ? "" : url.substr(mark + 1), '&')) {
    constexpr std::string_view kHidden = "[hidden]";
    for (size_t at = text.find(item); contains(item, "=") && at != std::string::npos;
         at = text.find(item, at + kHidden.size())) {
      text.replace(at, item.size(), kHidden);
    }
  }
  return text;
}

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
  const std::string text =
      is_readable ? without_query_of(request.url, lossy_utf8(*reply->body)) : "";
  return fail(ApiError{.code = failure_code,
                       .status = reply->head.status,
                       .developer_message = reply_excerpt(text)});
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
