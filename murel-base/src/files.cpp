#include "base/files.h"

#include <algorithm>

#include "base/crypto.h"
#include "base/scope_exit.h"

namespace murel {

OsResult<std::string> read_file(const Path& path) {
  OsResult<File> file = File::open(path, File::Mode::read);
  MUREL_TRY(file);
  std::string contents;
  std::vector<char> buffer(size_t{64} * 1024);
  for (;;) {
    const OsResult<size_t> count = file->read(buffer);
    MUREL_TRY(count);
    if (*count == 0) {
      return contents;
    }
    contents.append(buffer.data(), *count);
  }
}

OsResult<> write_file(const Path& path, std::string_view contents) {
  OsResult<File> file = File::open(path, File::Mode::truncate);
  MUREL_TRY(file);
  MUREL_TRY(file->write(contents));
  return file->close();
}

OsResult<> replace_file(const Path& path, std::string_view contents, FileAccess access) {
  // The name shares nothing with the target's, so what a crash leaves is never taken for it.
  const Path temporary = path.parent_path() / fmt::format(".{}.tmp", to_hex(random_bytes(8)));
  ScopeExit discard([&] {
    ignore_error(remove_file(temporary), "the failure that led here is the one to tell");
  });
  OsResult<File> file = File::open(temporary, File::Mode::create_new, access);
  MUREL_TRY(file);
  MUREL_TRY(file->write(contents));
  MUREL_TRY(file->sync());
  MUREL_TRY(file->close());
  MUREL_TRY(rename_file(temporary, path));
  discard.dismiss();
  return {};
}

OsResult<> create_folders(const Path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) {
    return fail(OsError::from(error));
  }
  return {};
}

bool path_exists(const Path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

bool is_file(const Path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

std::vector<FileInfo> list_files(const Path& folder) {
  std::vector<FileInfo> files;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (std::optional<FileInfo> file = regular_file_info(entry->path())) {
      files.push_back(std::move(*file));
    }
  }
  std::ranges::sort(files, {}, &FileInfo::path);
  return files;
}

}  // namespace murel
