#include "app/cursor_link/buffered_file.h"

namespace murel {

OsResult<> BufferedFile::write(std::string_view bytes) {
  buffer_ += bytes;
  return buffer_.size() >= capacity_ ? flush() : outcome_;
}

OsResult<> BufferedFile::flush() {
  if (outcome_ && !buffer_.empty()) {
    outcome_ = file_.write(buffer_);
  }
  buffer_.clear();
  return outcome_;
}

}  // namespace murel
