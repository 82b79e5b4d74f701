#include "app/lan_upload/image_upload.h"

namespace murel {

void LanUploadProgress::describe(Fields& fields) {
  fields.add("phase", phase);
  fields.add("token", token);
  fields.add("filename", filename).omit_if_absent();
  fields.add("basemap", basemap).omit_if_absent();
  fields.add("code", code).omit_if_absent();
}

void ImageUpload::report(const LanUploadProgress& progress) {
  events_.emit_caused_by_peer("murel://lan-upload", to_json(progress));
}

Result<std::string> ImageUpload::store(const ImageOrigin& image, ByteView bytes) {
  const ApiResult<BaseMapDetail> basemap = cloud_.run("lan_upload", [&](ApiClient& api) {
    return api_basemap_upload(api, bytes, image.filename,
                              image.token.empty() ? "mobile_app" : "mobile_qr", image.language);
  });
  if (!basemap) {
    return fail(basemap.error().code);
  }
  report({UploadPhase::done, image.token, image.filename, *basemap});
  return basemap->base_map.id;
}

void ImageUpload::lan_upload_to_cloud(ByteView bytes, const std::string& filename,
                                      const std::string& language) {
  report({.phase = UploadPhase::uploading, .filename = filename});
  if (const Result<std::string> stored = store({"", filename, language}, bytes); !stored) {
    report({.phase = UploadPhase::error, .filename = filename, .code = stored.error()});
  }
}

}  // namespace murel
