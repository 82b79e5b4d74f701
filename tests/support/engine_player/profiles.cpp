#include "tests/support/engine_player/profiles.h"

#include <algorithm>
#include <stdexcept>

namespace murel::test {

Json loose_json(std::string_view text) {
  std::string strict(text);
  std::ranges::replace(strict, '\'', '"');
  Result<Json> json = Json::parse(strict);
  if (!json) {
    throw std::invalid_argument(json.error() + " in " + strict);
  }
  return std::move(*json);
}

Json with_shortcuts(Json mapping) {
  if (mapping.as_object() == nullptr || mapping.find("shortcuts") != nullptr) {
    return mapping;
  }
  Json shortcuts = Json::array();
  for (const char* const role : {"shortcut", "fireShortcut", "resetShortcut", "up", "down", "left",
                                 "right", "changeRadiusShortcut"}) {
    if (const Json* const shortcut = mapping.find(role)) {
      shortcuts.push_back(*shortcut);
    }
  }
  mapping.set("shortcuts", std::move(shortcuts));
  return mapping;
}

Json scene_of(std::string_view name, std::string_view mappings) {
  mappings.remove_suffix(mappings.ends_with(',') ? 1 : 0);
  const Json listed = loose_json(fmt::format("[{}]", mappings));
  Json::Array completed;
  std::ranges::transform(listed.elements(), std::back_inserter(completed), with_shortcuts);
  return Json::object({{"id", name}, {"name", name}, {"mappings", std::move(completed)}});
}

Json profile_of_scenes(Json::Array scenes) {
  return Json::object({{"deviceWidth", 1000},
                       {"deviceHeight", 1000},
                       {"config", Json::object({{"scenes", std::move(scenes)}})}});
}

Json profile_of(std::string_view mappings) {
  return profile_of_scenes({scene_of("first", mappings)});
}

}  // namespace murel::test
