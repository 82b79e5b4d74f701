// ZIP archives in memory. A reader belongs to one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/result.h"

namespace murel {

struct ZipFile {
  // With "/" between folders.
  std::string name;
  std::string contents;
};

// The files in this order, deflated. No files give a valid, empty archive.
[[nodiscard]] Result<Bytes> write_zip(const std::vector<ZipFile>& files);

class ZipReader {
 public:
  struct Entry {
    uint64_t index = 0;
    std::string name;
  };

  // `archive` must outlive the reader.
  [[nodiscard]] static Result<ZipReader> open(ByteView archive);
  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;
  ~ZipReader();

  // In the archive's order, without folders and symbolic links.
  const std::vector<Entry>& files() const;
  // Fails once more than `max_size` bytes have come out, whatever size the archive declares.
  [[nodiscard]] Result<std::string> read(const Entry& entry, size_t max_size);

 private:
  struct Archive;
  explicit ZipReader(std::unique_ptr<Archive> archive);

  std::unique_ptr<Archive> archive_;
};

}  // namespace murel
