// A file behind a buffer. Once a write has failed, every later call gives that error, so whoever
// checks the last flush knows that nothing is missing. One thread at a time.
#pragma once

#include "base/files.h"

namespace murel {

class BufferedFile {
 public:
  BufferedFile(File file, size_t capacity) : file_(std::move(file)), capacity_(capacity) {}
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;
  ~BufferedFile() {
    ignore_error(flush(), "a destructor cannot tell; whoever needs to know flushes first");
  }

  [[nodiscard]] OsResult<> write(std::string_view bytes);
  [[nodiscard]] OsResult<> flush();

 private:
  File file_;
  const size_t capacity_;
  std::string buffer_;
  OsResult<> outcome_;
};

}  // namespace murel
