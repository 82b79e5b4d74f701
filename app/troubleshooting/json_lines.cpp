#include "app/troubleshooting/json_lines.h"

#include "base/text.h"

namespace murel {

OsResult<Json::Array> read_json_objects(const Path& file) {
  const OsResult<std::string> contents = read_file(file);
  if (!contents) {
    return contents.error().is_not_found() ? OsResult<Json::Array>() : fail(contents.error());
  }
  Json::Array objects;
  for (const std::string_view line : split(*contents, '\n')) {
    if (Result<Json> value = Json::parse_verbatim(line); value && value->as_object() != nullptr) {
      objects.push_back(std::move(*value));
    }
  }
  return objects;
}

}  // namespace murel
