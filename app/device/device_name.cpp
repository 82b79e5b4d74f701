#include "app/device/device_name.h"

#include <algorithm>

#include "base/text.h"

namespace murel {
namespace {

struct Vendor {
  uint16_t id;
  std::string_view name;
};

constexpr std::array<Vendor, 24> kVendors{{
    {0x045E, "Microsoft"}, {0x046D, "Logitech"}, {0x0489, "Foxconn"},   {0x04E8, "Samsung"},
    {0x05AC, "Apple"},     {0x05C6, "Qualcomm"}, {0x0BB4, "HTC"},       {0x0E8D, "HTC"},
    {0x1004, "LG"},        {0x12D1, "Huawei"},   {0x1532, "Razer"},     {0x18A5, "Verbatim"},
    {0x18D1, "Google"},    {0x19D2, "ZTE"},      {0x1F3A, "Allwinner"}, {0x22B8, "Motorola"},
    {0x22D9, "OPPO"},      {0x2717, "Xiaomi"},   {0x2718, "Xiaomi"},    {0x2970, "vivo"},
    {0x2A45, "Meizu"},     {0x2A70, "OnePlus"},  {0x339B, "Honor"},     {0x8087, "Intel"},
}};

// Empty when it is not known.
std::string_view vendor_name(uint16_t vid) {
  const auto found = std::ranges::find(kVendors, vid, &Vendor::id);
  return found != kVendors.end() ? found->name : "";
}

std::string trimmed(const std::optional<std::string>& text) {
  return std::string(trim(text.value_or("")));
}

}  // namespace

std::string device_display_name(const UsbDeviceInfo& device) {
  const std::string_view vendor = vendor_name(device.id.vid);
  if (const std::string product = trimmed(device.product); !product.empty()) {
    return contains(to_lower_ascii(product), to_lower_ascii(vendor))
               ? product
               : fmt::format("{} {}", vendor, product);
  }
  if (std::string manufacturer = trimmed(device.manufacturer); !manufacturer.empty()) {
    return manufacturer;
  }
  return vendor.empty() ? fmt::format("USB {:04X}:{:04X}", device.id.vid, device.id.pid)
                        : fmt::format("{} · {:04X}", vendor, device.id.pid);
}

}  // namespace murel
