#include "app/account/picture_cache.h"

#include "base/ascii.h"
#include "base/device_names.h"
#include "base/log.h"
#include "base/text.h"
#include "core/images.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::pictures"};

// Most formats were never stored; a file that stays could be served in place of a newer one.
void remove_picture(const Path& file) {
  if (const OsResult<> removed = remove_file(file); !removed && !removed.error().is_not_found()) {
    kLog.warn("cached picture not removed file={} error={}", path_text(file), removed.error());
  }
}

// In the order of a look-up.
constexpr std::array kFormats{ImageFormat::jpeg, ImageFormat::png, ImageFormat::webp};

Path file_name(std::string_view stem, ImageFormat format) {
  const char* const extension = format == ImageFormat::png    ? "png"
                                : format == ImageFormat::webp ? "webp"
                                                              : "jpg";
  std::string name = fmt::format("{}.{}", stem, extension);
  // No file could be stored under it. No stem holds a '~', so the name stays apart from the others.
  if (names_a_device(name)) {
    name.insert(name.find('.'), "~");
  }
  return path_from_text(name);
}

ImageFormat format_of(std::string_view bytes, std::string_view content_type) {
  const ImageFormat declared = contains(content_type, "png")    ? ImageFormat::png
                               : contains(content_type, "webp") ? ImageFormat::webp
                                                                : ImageFormat::jpeg;
  return detect_image_format(bytes_of(bytes)).value_or(declared);
}

CachedPicture picture_of(std::string_view bytes, ImageFormat format) {
  const std::string mime_type(mime_type_of(format));
  return {.data_url = fmt::format("data:{};base64,{}", mime_type, to_base64(bytes_of(bytes))),
          .mime_type = mime_type};
}

}  // namespace

void CachedPicture::describe(Fields& fields) {
  fields.record("CachedPicture");
  fields.add("dataUrl", data_url);
  fields.add("mimeType", mime_type);
  fields.add("cacheHit", cache_hit);
}

std::string picture_stem(std::string_view key, std::string_view signs) {
  std::string stem(key);
  std::erase_if(stem, [&](char c) {
    return !is_ascii_alphanumeric(c) && !contains(signs, {&c, 1});
  });
  return stem;
}

ApiResult<PictureCache> PictureCache::locate(const Folders& folders, std::string_view name,
                                             const char* failure_code) {
  const std::optional<Path> local_data = folders.local_app_data();
  if (!local_data) {
    return api_failure(failure_code, "the local application data folder is unknown");
  }
  return PictureCache(*local_data / name, failure_code);
}

std::optional<Path> PictureCache::lookup(std::string_view stem) const {
  for (const ImageFormat format : kFormats) {
    if (Path file = folder_ / file_name(stem, format); path_exists(file)) {
      return file;
    }
  }
  return std::nullopt;
}

ApiResult<CachedPicture> PictureCache::read(const Path& file) const {
  const OsResult<std::string> bytes = read_file(file);
  if (!bytes) {
    return api_failure(failure_code_, bytes.error().text());
  }
  CachedPicture picture = picture_of(*bytes, format_of(*bytes, ""));
  picture.cache_hit = true;
  return picture;
}

ApiResult<CachedPicture> PictureCache::store(std::string_view stem,
                                             const Download& download) const {
  const ImageFormat format = format_of(download.bytes, download.content_type.value_or(""));
  const OsResult<> written = create_folders(folder_).and_then(
      [&] { return replace_file(folder_ / file_name(stem, format), download.bytes); });
  if (!written) {
    return api_failure(failure_code_, written.error().text());
  }
  for (const ImageFormat other : kFormats) {
    if (other != format) {
      remove_picture(folder_ / file_name(stem, other));
    }
  }
  return picture_of(download.bytes, format);
}

void PictureCache::remove(std::string_view stem) const {
  for (const ImageFormat format : kFormats) {
    remove_picture(folder_ / file_name(stem, format));
  }
}

}  // namespace murel
