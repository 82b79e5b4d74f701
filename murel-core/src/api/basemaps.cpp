#include "core/api/basemaps.h"

#include "api/requests.h"
#include "base/log.h"
#include "base/text.h"
#include "core/api/basemap_image.h"
#include "core/api/transfers.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_core::api::basemaps"};

struct UploadSession {
  UploadDescriptor upload;
  std::string id;

  void describe(Fields& fields) {
    fields.record("UploadSession");
    fields.required("upload", upload);
    fields.required("uploadSessionId", id);
  }
};

std::string_view normalised_source(std::string_view source) {
  constexpr auto kKnown =
      names("inbox", "mobile_qr", "mobile_app", "desktop_drag", "guide_generated");
  return std::ranges::find(kKnown, source) != kKnown.end() ? source : "desktop_file";
}

HeaderList with_content_type(HeaderList headers, const std::string& content_type) {
  const auto given = std::ranges::find_if(headers, [](const auto& header) {
    return equals_ignoring_case(header.first, "content-type");
  });
  if (given != headers.end()) {
    given->second = content_type;
  } else {
    headers.emplace_back("Content-Type", content_type);
  }
  return headers;
}

ApiResult<> send_to_storage(ApiClient& api, const UploadDescriptor& target,
                            const BaseMapCheck& image) {
  const HeaderList headers = with_content_type(target.header_list(), image.content_type);
  ApiResult<> sent = api_upload_presigned(api, target.method, target.url, headers, image.bytes);
  if (!sent) {
    Json header_names = Json::array();
    for (const auto& [name, value] : headers) {
      header_names.push_back(name);
    }
    const ApiError& error = sent.error();
    kLog.warn(
        "base map presigned upload failed method={} header_names={} status={} code={} message={}",
        target.method, header_names.dump(), Json(error.status).dump(), error.code,
        error.developer_message.value_or(""));
  }
  return sent;
}

}  // namespace

void BaseMap::describe(Fields& fields) {
  fields.record("BaseMap");
  fields.required("id", id);
  fields.add("source", source);
  fields.add("originalFilename", original_filename);
  fields.add("contentType", content_type);
  fields.add("sizeBytes", size_bytes);
  fields.add("width", width);
  fields.add("height", height);
  fields.add("sha256", sha256);
  fields.add("status", status);
  fields.add("thumbnailStatus", thumbnail_status);
  fields.add("thumbnailUrl", thumbnail_url);
  fields.add("createdAt", created_at);
  fields.add("updatedAt", updated_at);
}

void BaseMapDetail::describe(Fields& fields) {
  fields.record("BaseMapDetail");
  fields.flatten(base_map);
  fields.add("downloadUrl", download_url);
}

void DeleteResult::describe(Fields& fields) {
  fields.record("DeleteResult");
  fields.add("deleted", deleted);
  fields.add("referenceCount", reference_count);
}

void PresignedUrl::describe(Fields& fields) {
  fields.record("PresignedUrl");
  fields.add("baseMapId", base_map_id);
  fields.add("url", url);
  fields.add("expiresInSeconds", expires_in_seconds);
  fields.add("thumbnailStatus", thumbnail_status).omit_if_absent();
  fields.add("thumbnailError", thumbnail_error).omit_if_absent();
}

ApiResult<std::vector<BaseMap>> api_basemaps_list(ApiClient& api, const BaseMapFilter& filter,
                                                  std::string_view language) {
  const std::string query =
      (filter.inbox ? "&inbox=true" : "") + query_item("source", filter.source);
  return AccountRequests(api, language).collect_pages<BaseMap>("/basemaps", query);
}

ApiResult<BaseMapDetail> api_basemap_upload(ApiClient& api, ByteView image,
                                            std::string_view filename, std::string_view source,
                                            std::string_view language) {
  source = normalised_source(source);
  const ApiResult<BaseMapCheck> checked = basemap_image_inspect(image, filename, source);
  MUREL_TRY(checked);

  AccountRequests requests(api, language);
  const ApiResult<UploadSession> session =
      requests.call<UploadSession>("POST", "/basemaps/upload-sessions",
                                   Json::object_in_order({{"source", source},
                                                          {"originalFilename", checked->file_name},
                                                          {"contentType", checked->content_type},
                                                          {"sizeBytes", checked->bytes.size()},
                                                          {"width", checked->width},
                                                          {"height", checked->height},
                                                          {"sha256", checked->sha256}}));
  MUREL_TRY(session);
  MUREL_TRY(send_to_storage(api, session->upload, *checked));
  return requests.call<BaseMapDetail>(
      "POST", path_with("/basemaps/upload-sessions/{}/complete", session->id),
      Json::object_in_order(
          {{"actualSizeBytes", checked->bytes.size()}, {"sha256", checked->sha256}}));
}

ApiResult<DeleteResult> api_basemap_delete(ApiClient& api, std::string_view base_map_id,
                                           bool confirm, std::string_view language) {
  const std::string path =
      path_with("/basemaps/{}", base_map_id) + (confirm ? "?confirm=true" : "");
  return AccountRequests(api, language).call<DeleteResult>("DELETE", path);
}

ApiResult<PresignedUrl> api_basemap_download_url(ApiClient& api, std::string_view base_map_id,
                                                 std::string_view language) {
  return AccountRequests(api, language)
      .call<PresignedUrl>("POST", path_with("/basemaps/{}/download-url", base_map_id));
}

ApiResult<PresignedUrl> api_basemap_thumbnail_url(ApiClient& api, std::string_view base_map_id,
                                                  std::string_view language) {
  return AccountRequests(api, language)
      .call<PresignedUrl>("POST", path_with("/basemaps/{}/thumbnail-url", base_map_id));
}

}  // namespace murel
