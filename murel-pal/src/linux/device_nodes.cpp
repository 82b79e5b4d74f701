#include "pal/device_nodes.h"

namespace murel {

OsResult<std::vector<DeviceNode>> list_device_nodes(const DeviceNodeFilter& /*wanted*/) {
  return std::vector<DeviceNode>();
}

}  // namespace murel
