// Files and paths, with errors as values. Child processes inherit none of these handles.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/os_error.h"
#include "base/time.h"

namespace murel {

using Path = std::filesystem::path;

// Path::string() and Path(std::string) can throw on Windows; these cannot.
Path path_from_text(std::string_view text);
std::string path_text(const Path& path);

enum class FileAccess { inherited, owner_only };

// Not buffered. One thread at a time.
class File {
 public:
  enum class Mode {
    read,
    append,      // created when missing
    truncate,    // created when missing
    create_new,  // fails when anything of that name exists
  };

  [[nodiscard]] static OsResult<File> open(const Path& path, Mode mode,
                                           FileAccess access = FileAccess::inherited);
  File(File&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}
  File& operator=(File&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~File() { ignore_error(close(), "a destructor cannot tell; whoever needs to know closes first"); }

  // 0 at the end of the file.
  [[nodiscard]] OsResult<size_t> read(std::span<char> buffer);
  // Writes everything or fails.
  [[nodiscard]] OsResult<> write(std::string_view bytes);
  // Returns once the contents are on the disk.
  [[nodiscard]] OsResult<> sync();
  [[nodiscard]] OsResult<> close();

 private:
  static constexpr intptr_t kClosed = -1;
  explicit File(intptr_t handle) : handle_(handle) {}

  intptr_t handle_;
};

struct FileInfo {
  Path path;
  uint64_t size = 0;
  WallTime created;
  WallTime modified;
};

[[nodiscard]] OsResult<std::string> read_file(const Path& path);
[[nodiscard]] OsResult<> write_file(const Path& path, std::string_view contents);
// Through a temporary file and a rename: a reader, or a crash, sees the old contents or the new.
[[nodiscard]] OsResult<> replace_file(const Path& path, std::string_view contents,
                                      FileAccess access = FileAccess::inherited);
// Replaces a file at `to`.
[[nodiscard]] OsResult<> rename_file(const Path& from, const Path& to);
OsResult<> remove_file(const Path& path);
// With any missing parents.
[[nodiscard]] OsResult<> create_folders(const Path& path);

// These two follow links.
bool path_exists(const Path& path);
bool is_file(const Path& path);
// None unless the path names a regular file itself, not a link to one.
std::optional<FileInfo> regular_file_info(const Path& path);
// The regular files directly in a folder, by name; none when it cannot be read.
std::vector<FileInfo> list_files(const Path& folder);

}  // namespace murel
