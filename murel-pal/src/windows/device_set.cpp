#include "windows/device_set.h"

#include <array>

#include "base/text.h"

namespace murel {
namespace {

// A list that keeps failing without ever saying that it has ended is given up here.
constexpr DWORD kMaxDeviceIndex = 100'000;

// `read` takes a buffer, its size and where to put the size needed; it is asked for that first.
template <class Read>
std::vector<std::string> read_texts(Read read) {
  DWORD size = 0;
  read(nullptr, 0, &size);
  std::wstring buffer((size + 1) / sizeof(wchar_t), L'\0');
  if (size == 0 || read(reinterpret_cast<BYTE*>(buffer.data()), size, nullptr) == FALSE) {
    return {""};
  }
  const std::string all = from_wide(buffer);
  const std::vector<std::string_view> texts = split(all, '\0');
  return {texts.begin(), texts.end()};
}

}  // namespace

OsResult<DeviceSet> DeviceSet::present(const GUID* setup_class) {
  const HDEVINFO set = SetupDiGetClassDevsW(setup_class, nullptr, nullptr,
                                            DIGCF_PRESENT | (setup_class ? 0 : DIGCF_ALLCLASSES));
  MUREL_TRY(checked(set != INVALID_HANDLE_VALUE));
  return DeviceSet(set);
}

std::vector<SP_DEVINFO_DATA> DeviceSet::members() const {
  std::vector<SP_DEVINFO_DATA> devices;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA device{.cbSize = sizeof(device)};
    if (SetupDiEnumDeviceInfo(set_.get(), index, &device) != FALSE) {
      devices.push_back(device);
    } else if (GetLastError() == ERROR_NO_MORE_ITEMS || index >= kMaxDeviceIndex) {
      return devices;
    }
  }
}

std::string DeviceSet::instance_id(SP_DEVINFO_DATA& device) const {
  std::array<wchar_t, 512> id{};
  const BOOL read = SetupDiGetDeviceInstanceIdW(set_.get(), &device, id.data(), id.size(), nullptr);
  return read != FALSE ? from_wide(id.data()) : "";
}

std::vector<std::string> DeviceSet::registry_texts(SP_DEVINFO_DATA& device, DWORD property) const {
  return read_texts([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return SetupDiGetDeviceRegistryPropertyW(set_.get(), &device, property, nullptr, buffer, size,
                                             needed);
  });
}

std::string DeviceSet::registry_text(SP_DEVINFO_DATA& device, DWORD property) const {
  return registry_texts(device, property).front();
}

std::string DeviceSet::property_text(SP_DEVINFO_DATA& device, const DEVPROPKEY& key) const {
  const std::vector<std::string> texts = read_texts([&](BYTE* buffer, DWORD size, DWORD* needed) {
    DEVPROPTYPE type = 0;
    return SetupDiGetDevicePropertyW(set_.get(), &device, &key, &type, buffer, size, needed, 0);
  });
  return texts.front();
}

std::string DeviceSet::parameter_text(SP_DEVINFO_DATA& device, const wchar_t* name) const {
  const HKEY key =
      SetupDiOpenDevRegKey(set_.get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) {
    return "";
  }
  std::array<wchar_t, MAX_PATH> value{};
  DWORD size = sizeof(value);
  const LSTATUS read =
      RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value.data(), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS ? from_wide(value.data()) : "";
}

}  // namespace murel
