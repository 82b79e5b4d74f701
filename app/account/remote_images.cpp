#include "app/account/account_commands.h"
#include "app/account/cloud_frame.h"
#include "app/account/picture_cache.h"

namespace murel {
namespace {

constexpr size_t kMaxStemSize = 160;
constexpr std::chrono::days kMaxAge{400};

struct CachedRemoteImageArgs {
  std::optional<std::string> url;
  std::string cache_key;
  bool force = false;

  void describe(Fields& fields) {
    fields.record("CachedRemoteImageArgs");
    fields.add("url", url);
    fields.required("cacheKey", cache_key);
    fields.add("force", force);
  }
};

struct CachedRemoteImage {
  std::string cache_key;
  CachedPicture picture;

  void describe(Fields& fields) {
    fields.record("CachedRemoteImage");
    fields.add("cacheKey", cache_key);
    fields.flatten(picture);
  }
};

std::string stem_of(std::string_view cache_key) {
  const std::string stem = picture_stem(cache_key, ".-_").substr(0, kMaxStemSize);
  return stem.empty() ? "image" : stem;
}

bool is_fresh(const Path& file) {
  const std::optional<FileInfo> info = regular_file_info(file);
  const WallTime now = wall_now();
  return info && info->modified <= now && info->modified >= now - kMaxAge;
}

ApiResult<CachedPicture> remote_image_fetch_cached(ApiClient& api, const Folders& folders,
                                                   const CachedRemoteImageArgs& args) {
  const ApiResult<PictureCache> cache =
      PictureCache::locate(folders, "remote-images", "remote_image_cache_failed");
  MUREL_TRY(cache);
  const std::string stem = stem_of(args.cache_key);
  const std::optional<Path> file = cache->lookup(stem);
  if (file && !args.force && (!args.url || is_fresh(*file))) {
    return cache->read(*file);
  }
  if (!args.url) {
    return CachedPicture{};
  }
  const ApiResult<Download> download = api_download_bytes(api, *args.url);
  if (!download && file) {
    return cache->read(*file);
  }
  MUREL_TRY(download);
  return cache->store(stem, *download);
}

}  // namespace

void register_remote_image_commands(CommandTable& commands, const Folders& folders) {
  add_cloud_command<CachedRemoteImageArgs>(
      commands, "remote_image_cached", [folders](ApiClient& api, const auto& args) {
        return remote_image_fetch_cached(api, folders, args).map([&](CachedPicture picture) {
          return CachedRemoteImage{args.cache_key, std::move(picture)};
        });
      });
}

}  // namespace murel
