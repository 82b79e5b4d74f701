// What the connected phone has told about itself. It is forgotten with the phone.
#pragma once

#include "base/json_record.h"

namespace murel {

struct DisplayState {
  uint64_t topology_epoch = 0;
  // The phone's document, whole.
  Json state;

  void describe(Fields& fields) {
    fields.add("topologyEpoch", topology_epoch);
    fields.add("state", state);
  }
};

struct SurfaceRotation {
  uint16_t rotation = 0;
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const SurfaceRotation&) const = default;
  void describe(Fields& fields) {
    fields.add("surfaceRotation", rotation);
    fields.add("wPx", width);
    fields.add("hPx", height);
  }
};

struct DeviceFingerprint {
  std::string manufacturer;
  std::string brand;
  std::string device;
  std::string model;
  uint32_t native_width = 0;
  uint32_t native_height = 0;
  double density = 0;
  uint32_t api = 0;

  void describe(Fields& fields) {
    fields.record("DeviceFingerprint");
    fields.required("manufacturer", manufacturer);
    fields.required("brand", brand);
    fields.required("device", device);
    fields.required("model", model);
    fields.required("natW", native_width);
    fields.required("natH", native_height);
    fields.required("density", density);
    fields.required("api", api);
  }
};

struct ReportedState {
  std::optional<DeviceFingerprint> fingerprint;
  // The description with the keys that the fingerprint has no place for; null without one.
  Json device_document;
  std::optional<SurfaceRotation> rotation;
  std::optional<uint32_t> display_sequence;
  std::optional<DisplayState> display;

  Json display_document() const { return display ? display->state : Json(); }
};

}  // namespace murel
