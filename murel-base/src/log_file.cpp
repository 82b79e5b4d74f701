#include <algorithm>

#include "base/log_setup.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr size_t kFilesKept = 7;
// Kept free in a full day's file for the lines that tell of it.
constexpr uint64_t kRoomForTheCount = 1024;
// Ends each line of the file that a peer caused, so that a later start of the same day can tell how
// much of the file the peers' lines have taken.
constexpr std::string_view kPeerMark = " caused_by=peer";
// What is read of the day's file at a time, to find the peers' lines in it.
constexpr size_t kReadBytes = size_t{64} * 1024;

std::string file_name_for(WallTime time) {
  const CivilTime date = to_utc(time);
  return fmt::format("murel.{:04}-{:02}-{:02}.log", date.year, date.month, date.day);
}

void make_room(const Path& folder) {
  std::vector<FileInfo> logs = list_files(folder);
  std::erase_if(logs, [](const FileInfo& file) {
    const std::string name = path_text(file.path.filename());
    return !name.starts_with("murel") || !name.ends_with("log");
  });
  std::ranges::stable_sort(logs, {}, &FileInfo::created);
  for (size_t i = 0; i + kFilesKept <= logs.size(); ++i) {
    ignore_error(remove_file(logs[i].path),
                 "the log cannot report on itself; the next start tries again");
  }
}

std::string with_peer_mark(std::string text) {
  const bool whole = text.ends_with('\n');
  if (whole) {
    text.pop_back();
  }
  text += kPeerMark;
  if (whole) {
    text += '\n';
  }
  return text;
}

// How many of the file's first `size` bytes lie in lines that end with the peers' mark. A file of
// an older build has no marks: its peers' lines count as the program's own.
uint64_t peer_bytes_in(const Path& path, uint64_t size) {
  // Another kind of file, such as a pipe, may never end.
  if (!is_file(path)) {
    return 0;
  }
  OsResult<File> file = File::open(path, File::Mode::read);
  if (!file) {
    return 0;
  }
  std::string buffer(kReadBytes, '\0');
  // The last bytes of the line read so far, as many as the mark's.
  std::string line_end;
  uint64_t line_size = 0;
  uint64_t peer_bytes = 0;
  for (uint64_t left = size; left > 0;) {
    const OsResult<size_t> read = file->read(
        std::span(buffer).first(static_cast<size_t>(std::min<uint64_t>(left, kReadBytes))));
    if (!read || *read == 0) {
      break;
    }
    left -= *read;
    for (std::string_view chunk(buffer.data(), *read); !chunk.empty();) {
      const size_t feed = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, feed);
      line_size += piece.size();
      line_end += piece.substr(piece.size() - std::min(piece.size(), kPeerMark.size()));
      line_end.erase(0, line_end.size() - std::min(line_end.size(), kPeerMark.size()));
      if (feed == std::string_view::npos) {
        break;
      }
      if (line_end == kPeerMark) {
        peer_bytes += line_size + 1;
      }
      line_size = 0;
      line_end.clear();
      chunk.remove_prefix(feed + 1);
    }
  }
  return peer_bytes;
}

}  // namespace

std::string sanitize_log_line(std::string_view line) {
  const size_t marker = line.find("(os error ");
  if (marker != std::string_view::npos && line.find(')', marker) != std::string_view::npos) {
    for (size_t position = 0; position < marker;) {
      const Utf8Character character = decode_utf8(line.substr(position));
      if (character.value >= 0x3400 && character.value <= 0x9FFF) {
        return fmt::format("{}[localized Windows message omitted] {}", line.substr(0, position),
                           line.substr(marker));
      }
      position += character.size;
    }
  }
  return std::string(line);
}

DailyLogFile::DailyLogFile(Path folder, std::string name, File file, uint64_t size,
                           uint64_t peer_bytes, uint64_t most_bytes)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      file_(std::move(file)),
      size_(size),
      most_bytes_(std::max(most_bytes, kRoomForTheCount)),
      peer_bytes_(peer_bytes) {}

OsResult<DailyLogFile> DailyLogFile::open(Path folder, WallTime now, uint64_t most_bytes) {
  make_room(folder);
  std::string name = file_name_for(now);
  OsResult<File> file = File::open(folder / name, File::Mode::append);
  MUREL_TRY(file);
  // A second start on the same day goes on where the first left off, within the same shares.
  std::error_code unknown;
  const uintmax_t size = std::filesystem::file_size(folder / name, unknown);
  const uint64_t known_size = unknown ? 0 : size;
  // A file past its cap takes no more lines, whatever its shares; a larger one, or a sparse one,
  // must not hold up the start.
  const uint64_t peer_bytes = peer_bytes_in(folder / name, std::min(known_size, most_bytes));
  return DailyLogFile(std::move(folder), std::move(name), std::move(*file), known_size, peer_bytes,
                      most_bytes);
}

OsResult<> DailyLogFile::write(std::string_view line, WallTime now, LineOrigin origin) {
  // When the new day's file cannot be opened, the old one goes on rather than lose the line.
  if (std::string name = file_name_for(now); name != name_) {
    ignore_error(finish(), "the day's last line is the count, and the next day goes on");
    if (OsResult<DailyLogFile> next = open(folder_, now, most_bytes_)) {
      file_ = std::move(next->file_);
      size_ = next->size_;
      peer_bytes_ = next->peer_bytes_;
      cut_ = false;
    }
    name_ = std::move(name);
  }
  std::string text = sanitize_log_line(lossy_utf8(line));
  if (origin == LineOrigin::peer) {
    text = with_peer_mark(std::move(text));
  }
  if (left_out_ > 0 || size_ + text.size() > most_bytes_ - kRoomForTheCount) {
    ++left_out_;
    return {};
  }
  if (origin == LineOrigin::peer) {
    if (peer_left_out_ > 0 || peer_bytes_ + text.size() > most_bytes_ / 2) {
      return leave_out_peer_line();
    }
    MUREL_TRY(append(text));
    peer_bytes_ += text.size();
    return {};
  }
  return append(text);
}

OsResult<> DailyLogFile::leave_out_peer_line() {
  if (peer_left_out_++ > 0) {
    return {};
  }
  const std::string notice = format_log_line(
      LogLevel::warn, "murel_lib::log",
      fmt::format("the lines that others cause have filled their {} bytes of this day's file: the "
                  "rest of them are counted when the day or the log ends",
                  peer_bytes_));
  // The count at the end tells it anyway.
  if (size_ + notice.size() > most_bytes_ - kRoomForTheCount) {
    return {};
  }
  return append(notice);
}

OsResult<> DailyLogFile::finish() {
  // The counts end with the day even when they cannot be written, or the next day's file would
  // leave out its lines as this one's.
  const uint64_t peer_left_out = std::exchange(peer_left_out_, 0);
  const uint64_t left_out = std::exchange(left_out_, 0);
  if (peer_left_out > 0) {
    MUREL_TRY(append(format_log_line(
        LogLevel::warn, "murel_lib::log",
        fmt::format("left out {} lines of this day that others caused", peer_left_out))));
  }
  if (left_out == 0) {
    // The count of the lines that could not be written goes before any line.
    return unwritten_ > 0 ? append("") : OsResult<>();
  }
  return append(
      format_log_line(LogLevel::warn, "murel_lib::log",
                      fmt::format("left out {} lines of this day, whose file had reached {} bytes",
                                  left_out, size_)));
}

OsResult<> DailyLogFile::append(std::string_view text) {
  std::string bytes;
  if (unwritten_ > 0) {
    // The line that the failure cut ends here, so that the next does not run into it.
    bytes = fmt::format("{}{}{}", cut_ ? "\n" : "",
                        format_log_line(LogLevel::warn, "murel_lib::log",
                                        fmt::format("could not write {} lines of the log file: {}",
                                                    unwritten_, first_failure_)),
                        text);
    text = bytes;
  }
  const OsResult<> written = file_.write(text);
  if (!written) {
    if (unwritten_++ == 0) {
      first_failure_ = written.error().text();
    }
    // What the system took before it failed, such as the start of a line at the full point.
    std::error_code unknown;
    const uintmax_t size_now = std::filesystem::file_size(folder_ / name_, unknown);
    if (!unknown && size_now > size_) {
      const uint64_t taken = std::min<uint64_t>(size_now - size_, text.size());
      cut_ = taken > 0 && text[taken - 1] != '\n';
      size_ = size_now;
    }
    return written;
  }
  size_ += text.size();
  unwritten_ = 0;
  cut_ = false;
  return {};
}

}  // namespace murel
