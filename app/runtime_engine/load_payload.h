// The configuration that the page hands to the engine. A scene's mappings stay JSON until the scene
// is built (see mapping.h), so one that cannot be read does not fail the load.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_record.h"

namespace murel::engine {

struct EngineGlobalSettings {
  std::optional<bool> enable_random_offset{};
  std::optional<double> random_offset{};

  void describe(Fields& fields);
};

struct Scene {
  std::string id{};
  std::string name{};
  std::vector<Json> mappings{};
  // Each overrides the global setting.
  std::optional<bool> enable_random_offset{};
  std::optional<double> random_offset{};

  void describe(Fields& fields);
};

struct EngineConfig {
  std::vector<Scene> scenes{};

  void describe(Fields& fields);
};

struct EngineLoadPayload {
  EngineConfig config{};
  std::optional<std::string> active_scene_id{};
  std::optional<double> device_width{};
  std::optional<double> device_height{};
  std::optional<EngineGlobalSettings> global_settings{};

  void describe(Fields& fields);
};

[[nodiscard]] Result<EngineLoadPayload> load_payload_from_json(const Json& json);

}  // namespace murel::engine
