// A SetupAPI list of present devices, and their properties as text. What cannot be read is empty.
#pragma once

#include "windows/handle.h"
//
#include <setupapi.h>

#include <memory>
#include <string>
#include <vector>

namespace murel {

class DeviceSet {
 public:
  // Of one setup class, or of all with a null pointer.
  [[nodiscard]] static OsResult<DeviceSet> present(const GUID* setup_class);

  std::vector<SP_DEVINFO_DATA> members() const;
  std::string instance_id(SP_DEVINFO_DATA& device) const;
  std::vector<std::string> registry_texts(SP_DEVINFO_DATA& device, DWORD property) const;
  std::string registry_text(SP_DEVINFO_DATA& device, DWORD property) const;
  std::string property_text(SP_DEVINFO_DATA& device, const DEVPROPKEY& key) const;
  // A value in the device's own registry key.
  std::string parameter_text(SP_DEVINFO_DATA& device, const wchar_t* name) const;

 private:
  explicit DeviceSet(HDEVINFO set) : set_(set, SetupDiDestroyDeviceInfoList) {}

  std::unique_ptr<void, decltype(&SetupDiDestroyDeviceInfoList)> set_;
};

}  // namespace murel
