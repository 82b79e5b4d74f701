#include "core/api/basemaps.h"

#include <algorithm>

#include "app/account/account_commands.h"
#include "app/account/cloud_frame.h"
#include "app/account/picture_cache.h"
#include "base/ascii.h"
#include "base/text.h"

namespace murel {
namespace {

enum class CachedImageVariant { thumbnail, original };
constexpr auto enum_names(CachedImageVariant) { return names("thumbnail", "original"); }

struct ListArgs {
  BaseMapFilter filter;
  std::string language;

  void describe(Fields& fields) {
    fields.record("ListArgs");
    fields.add("source", filter.source);
    fields.add("inbox", filter.inbox);
    fields.required("language", language);
  }
};

struct UploadArgs {
  std::string data_base64;
  std::string filename;
  std::string source;
  std::string language;

  void describe(Fields& fields) {
    fields.record("UploadArgs");
    fields.required("dataBase64", data_base64);
    fields.required("filename", filename);
    fields.required("source", source);
    fields.required("language", language);
  }
};

struct DeleteArgs {
  std::string base_map_id;
  bool confirm = false;
  std::string language;

  void describe(Fields& fields) {
    fields.record("DeleteArgs");
    fields.required("baseMapId", base_map_id);
    fields.add("confirm", confirm);
    fields.required("language", language);
  }
};

struct UrlArgs {
  std::string base_map_id;
  std::string language;

  void describe(Fields& fields) {
    fields.record("UrlArgs");
    fields.required("baseMapId", base_map_id);
    fields.required("language", language);
  }
};

struct CachedImageArgs {
  std::string base_map_id;
  CachedImageVariant variant = CachedImageVariant::thumbnail;
  bool force = false;
  std::string language;

  void describe(Fields& fields) {
    fields.record("CachedImageArgs");
    fields.required("baseMapId", base_map_id);
    fields.required("variant", variant);
    fields.add("force", force);
    fields.required("language", language);
  }
};

struct CachedImage {
  std::string base_map_id;
  CachedPicture picture;

  void describe(Fields& fields) {
    fields.record("CachedImage");
    fields.add("baseMapId", base_map_id);
    fields.flatten(picture);
  }
};

// The first fault of a text that from_base64 has refused.
std::string base64_fault(std::string_view text) {
  const auto is_symbol = [](char c) { return is_ascii_alphanumeric(c) || c == '+' || c == '/'; };
  const auto byte_at = [&](std::string_view fault, size_t offset) {
    return fmt::format("{} {} at offset {}", fault, static_cast<uint8_t>(text[offset]), offset);
  };
  // Most often a line break after the data.
  if (text.size() % 4 == 1 && !is_symbol(text.back()) && text.back() != '=') {
    return byte_at("invalid byte", text.size() - 1);
  }
  const size_t symbols = std::ranges::find_if_not(text, is_symbol) - text.begin();
  if (const size_t stray = text.find_first_not_of('=', symbols); stray != std::string_view::npos) {
    return byte_at("invalid byte", stray);
  }
  if (symbols % 4 == 1) {
    return fmt::format("invalid length {}", symbols);
  }
  return text.size() != (symbols + 3) / 4 * 4 ? "invalid padding"
                                              : byte_at("invalid last symbol", symbols - 1);
}

ApiResult<BaseMapDetail> basemap_upload_base64(ApiClient& api, const UploadArgs& args) {
  const std::optional<Bytes> image = from_base64(args.data_base64);
  if (!image) {
    return api_failure("basemap_unreadable_image", base64_fault(args.data_base64));
  }
  return api_basemap_upload(api, *image, args.filename, args.source, args.language);
}

ApiResult<PictureCache> basemap_cache(const Folders& folders) {
  return PictureCache::locate(folders, "basemaps", "basemap_cache_failed");
}

std::string stem_of(std::string_view base_map_id, CachedImageVariant variant) {
  return fmt::format("{}-{}", picture_stem(base_map_id, "-_"), name_of(variant));
}

ApiResult<DeleteResult> basemap_delete_and_purge(ApiClient& api, const Folders& folders,
                                                 const DeleteArgs& args) {
  const ApiResult<PictureCache> cache = basemap_cache(folders);
  MUREL_TRY(cache);
  ApiResult<DeleteResult> result =
      api_basemap_delete(api, args.base_map_id, args.confirm, args.language);
  if (result && result->deleted) {
    cache->remove(stem_of(args.base_map_id, CachedImageVariant::thumbnail));
    cache->remove(stem_of(args.base_map_id, CachedImageVariant::original));
  }
  return result;
}

ApiResult<CachedPicture> basemap_fetch_cached(ApiClient& api, const Folders& folders,
                                              const CachedImageArgs& args) {
  const ApiResult<PictureCache> cache = basemap_cache(folders);
  MUREL_TRY(cache);
  const std::string stem = stem_of(args.base_map_id, args.variant);
  if (const std::optional<Path> file = args.force ? std::nullopt : cache->lookup(stem)) {
    return cache->read(*file);
  }

  const auto ask_for_link = args.variant == CachedImageVariant::original
                                ? api_basemap_download_url
                                : api_basemap_thumbnail_url;
  const ApiResult<PresignedUrl> link = ask_for_link(api, args.base_map_id, args.language);
  MUREL_TRY(link);
  if (!link->url) {
    return CachedPicture{};
  }
  const ApiResult<Download> download = api_download_bytes(api, *link->url);
  MUREL_TRY(download);
  return cache->store(stem, *download);
}

}  // namespace

void register_basemap_commands(CommandTable& commands, const Folders& folders) {
  add_cloud_command<ListArgs>(commands, "basemaps_list", [](ApiClient& api, const auto& args) {
    return api_basemaps_list(api, args.filter, args.language);
  });
  add_cloud_command<UploadArgs>(commands, "basemap_upload", basemap_upload_base64);
  add_cloud_command<DeleteArgs>(commands, "basemap_delete",
                                [folders](ApiClient& api, const auto& args) {
                                  return basemap_delete_and_purge(api, folders, args);
                                });
  add_cloud_command<UrlArgs>(
      commands, "basemap_download_url", [](ApiClient& api, const auto& args) {
        return api_basemap_download_url(api, args.base_map_id, args.language);
      });
  add_cloud_command<UrlArgs>(
      commands, "basemap_thumbnail_url", [](ApiClient& api, const auto& args) {
        return api_basemap_thumbnail_url(api, args.base_map_id, args.language);
      });
  add_cloud_command<CachedImageArgs>(
      commands, "basemap_cached_image", [folders](ApiClient& api, const auto& args) {
        return basemap_fetch_cached(api, folders, args).map([&](CachedPicture picture) {
          return CachedImage{args.base_map_id, std::move(picture)};
        });
      });
}

}  // namespace murel
