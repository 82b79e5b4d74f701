// Takes a phone's image to the cloud as a base map, and tells the pages each step on
// "murel://lan-upload". Any thread may call it; an upload blocks its thread.
#pragma once

#include "app/account/cloud_frame.h"
#include "core/api/basemaps.h"

namespace murel {

// An image that arrived while too many were on their way to the cloud.
constexpr std::string_view kUploadsBusy = "basemap_uploads_busy";

enum class UploadPhase { connected, uploading, done, error };
constexpr auto enum_names(UploadPhase) { return names("connected", "uploading", "done", "error"); }

struct LanUploadProgress {
  UploadPhase phase = UploadPhase::connected;
  std::string token{};
  std::optional<std::string> filename{};
  std::optional<BaseMapDetail> basemap{};
  std::optional<std::string> code{};

  void describe(Fields& fields);
};

struct ImageOrigin {
  // Of the browser's upload session; empty when the paired app sends the image.
  std::string token{};
  std::string filename{};
  std::string language{};
};

class ImageUpload {
 public:
  ImageUpload(CloudFrame& cloud, EventSink& events) : cloud_(cloud), events_(events) {}

  void report(const LanUploadProgress& progress);
  // Reports "done" and answers the base map's id, or answers the error's code for the caller to
  // report.
  [[nodiscard]] Result<std::string> store(const ImageOrigin& image, ByteView bytes);
  // For an image that came through the bridge: all steps, reported only by events.
  void lan_upload_to_cloud(ByteView bytes, const std::string& filename,
                           const std::string& language);

 private:
  CloudFrame& cloud_;
  EventSink& events_;
};

}  // namespace murel
