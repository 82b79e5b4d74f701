// Checks an image and brings it into the form in which the service stores base maps. Pure.
#pragma once

#include "core/api/api_error.h"
#include "core/images.h"

namespace murel {

struct BaseMapCheck {
  // What is to be uploaded; the other members describe these bytes.
  Bytes bytes;
  std::string file_name;
  std::string sha256;
  std::string content_type;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Everything becomes a JPEG of at most 8 MiB, except a WebP whose source is "guide_generated".
[[nodiscard]] ApiResult<BaseMapCheck> basemap_image_inspect(ByteView bytes,
                                                            std::string_view file_name,
                                                            std::string_view source);

}  // namespace murel
