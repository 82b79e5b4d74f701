// A folder of downloaded pictures, one file for each, named by a stem and the picture's format. Any
// thread may use it: a reader sees a file old or new, never half written.
#pragma once

#include "core/api/transfers.h"
#include "pal/folders.h"

namespace murel {

// As the page receives it, after the key that it asked with.
struct CachedPicture {
  std::optional<std::string> data_url{};
  std::optional<std::string> mime_type{};
  bool cache_hit = false;

  void describe(Fields& fields);
};

// The ASCII letters and digits of `key`, and those of its other characters that `signs` lists.
std::string picture_stem(std::string_view key, std::string_view signs);

class PictureCache {
 public:
  // The folder of this name in the local application data; the first picture creates it. All of the
  // cache's failures have the code `failure_code`.
  [[nodiscard]] static ApiResult<PictureCache> locate(const Folders& folders, std::string_view name,
                                                      const char* failure_code);

  std::optional<Path> lookup(std::string_view stem) const;
  [[nodiscard]] ApiResult<CachedPicture> read(const Path& file) const;
  // The stem's old picture stays until the new one is in place.
  [[nodiscard]] ApiResult<CachedPicture> store(std::string_view stem,
                                               const Download& download) const;
  void remove(std::string_view stem) const;

 private:
  PictureCache(Path folder, const char* failure_code)
      : folder_(std::move(folder)), failure_code_(failure_code) {}

  Path folder_;
  const char* failure_code_;
};

}  // namespace murel
