#include "pal/device_nodes.h"

#include "windows/device_set.h"
//
#include <cfgmgr32.h>

namespace murel {
namespace {

constexpr DEVPROPKEY kBusReportedDeviceDesc{
    {0x540B947E, 0x8B40, 0x45BC, {0xA8, 0xA2, 0x6A, 0x0B, 0x89, 0x4C, 0xBD, 0xA2}}, 4};

std::optional<DeviceNode::Status> status_of(const SP_DEVINFO_DATA& device) {
  // Wine reports success without writing these.
  ULONG status = 0;
  ULONG problem = 0;
  if (CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0) != CR_SUCCESS) {
    return std::nullopt;
  }
  return DeviceNode::Status{(status & DN_HAS_PROBLEM) != 0, problem};
}

}  // namespace

OsResult<std::vector<DeviceNode>> list_device_nodes(const DeviceNodeFilter& wanted) {
  const OsResult<DeviceSet> set = DeviceSet::present(nullptr);
  MUREL_TRY(set);
  std::vector<DeviceNode> nodes;
  for (SP_DEVINFO_DATA& device : set->members()) {
    DeviceNode node{set->instance_id(device), set->registry_texts(device, SPDRP_HARDWAREID)};
    if (wanted(node)) {
      node.bus_reported_name = set->property_text(device, kBusReportedDeviceDesc);
      node.friendly_name = set->registry_text(device, SPDRP_FRIENDLYNAME);
      node.description = set->registry_text(device, SPDRP_DEVICEDESC);
      node.status = status_of(device);
      nodes.push_back(std::move(node));
    }
  }
  return nodes;
}

}  // namespace murel
