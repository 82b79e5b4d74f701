// The present devices as the Windows device manager knows them. Linux has no such nodes and lists
// none. Any thread may call this.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/os_error.h"

namespace murel {

// A text that cannot be read is empty.
struct DeviceNode {
  struct Status {
    bool has_problem = false;
    uint32_t problem = 0;
  };

  std::string instance_id{};
  std::vector<std::string> hardware_ids{};

  std::string bus_reported_name{};
  std::string friendly_name{};
  std::string description{};
  std::optional<Status> status{};
};

// Sees only a node's ids: there are hundreds of nodes, and the rest is read for the wanted ones.
using DeviceNodeFilter = std::function<bool(const DeviceNode&)>;

[[nodiscard]] OsResult<std::vector<DeviceNode>> list_device_nodes(const DeviceNodeFilter& wanted);

using DeviceNodeSource = std::function<decltype(list_device_nodes)>;

}  // namespace murel
