#include "app/runtime_engine/load_payload.h"

namespace murel::engine {

void EngineGlobalSettings::describe(Fields& fields) {
  fields.record("EngineGlobalSettings");
  fields.add("enableRandomOffset", enable_random_offset);
  fields.add("randomOffset", random_offset);
}

void Scene::describe(Fields& fields) {
  fields.record("Scene");
  fields.add("id", id);
  fields.add("name", name);
  fields.add("mappings", mappings);
  fields.add("enableRandomOffset", enable_random_offset);
  fields.add("randomOffset", random_offset);
}

void EngineConfig::describe(Fields& fields) {
  fields.record("EngineConfig");
  fields.add("scenes", scenes);
}

void EngineLoadPayload::describe(Fields& fields) {
  fields.record("EngineLoadPayload");
  fields.add("config", config);
  fields.add("activeSceneId", active_scene_id);
  fields.add("deviceWidth", device_width);
  fields.add("deviceHeight", device_height);
  fields.add("globalSettings", global_settings);
}

Result<EngineLoadPayload> load_payload_from_json(const Json& json) {
  return from_json<EngineLoadPayload>(json, RecordForms::object_or_array);
}

}  // namespace murel::engine
