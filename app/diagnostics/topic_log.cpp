#include "app/diagnostics/topic_log.h"

#include "base/json.h"

namespace murel {

Result<TopicFile> TopicFile::create(const std::optional<Path>& app_data, std::string_view topic,
                                    std::string_view note) {
  if (!app_data) {
    return fail("app_data_dir: unknown path");
  }
  const Path folder = *app_data / topic;
  if (const OsResult<> created = create_folders(folder); !created) {
    return fail("create {} dir: {}", topic, created.error());
  }
  const int64_t now = unix_millis();
  Path path = folder / fmt::format("{}-{}.jsonl", topic, now);
  OsResult<File> file = File::open(path, File::Mode::append);
  if (!file) {
    return fail("open {} log: {}", topic, file.error());
  }
  const Json header = Json::object({{"kind", "header"}, {"tsMs", now}, {"note", note}});
  if (const OsResult<> written = file->write(header.dump() + '\n'); !written) {
    return fail("write {} header: {}", topic, written.error());
  }
  return TopicFile{std::move(path), std::move(*file)};
}

TopicLog::TopicLog(std::optional<Path> app_data, std::string_view topic, std::string_view note)
    : app_data_(std::move(app_data)), topic_(topic), note_(note) {}

Result<std::string> TopicLog::append(std::string_view line) {
  const std::lock_guard lock(mutex_);
  if (!open_) {
    Result<TopicFile> created = TopicFile::create(app_data_, topic_, note_);
    MUREL_TRY(created);
    open_ = std::move(*created);
  }
  if (const OsResult<> written = open_->file.write(std::string(line) + '\n'); !written) {
    return fail("write {} log: {}", topic_, written.error());
  }
  return path_text(open_->path);
}

std::optional<Path> TopicLog::open_path() const {
  const std::lock_guard lock(mutex_);
  return open_ ? std::optional(open_->path) : std::nullopt;
}

}  // namespace murel
