#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "base/scope_exit.h"
#include "pal/usb_bus.h"

namespace murel {
namespace {

constexpr size_t kMaxPortDepth = 7;

UsbDescriptors::Setting setting_of(const libusb_interface_descriptor& raw) {
  UsbDescriptors::Setting setting{raw.bInterfaceNumber, raw.bAlternateSetting, raw.bInterfaceClass,
                                  raw.bInterfaceSubClass, raw.bInterfaceProtocol};
  for (const libusb_endpoint_descriptor& endpoint : std::span(raw.endpoint, raw.bNumEndpoints)) {
    setting.endpoints.push_back(
        {endpoint.bEndpointAddress, endpoint.bmAttributes, endpoint.wMaxPacketSize});
  }
  return setting;
}

std::vector<UsbDescriptors::Setting> active_settings(libusb_device* device) {
  libusb_config_descriptor* configuration = nullptr;
  if (libusb_get_active_config_descriptor(device, &configuration) != LIBUSB_SUCCESS) {
    return {};
  }
  const ScopeExit release([&] { libusb_free_config_descriptor(configuration); });
  std::vector<UsbDescriptors::Setting> settings;
  for (const auto& entry : std::span(configuration->interface, configuration->bNumInterfaces)) {
    if (entry.num_altsetting <= 0) {
      break;
    }
    std::transform(entry.altsetting, entry.altsetting + entry.num_altsetting,
                   std::back_inserter(settings), setting_of);
  }
  return settings;
}

class LibusbConnection final : public UsbConnection {
 public:
  explicit LibusbConnection(libusb_device_handle* handle) : handle_(handle, libusb_close) {}

  int control_in(const UsbSetup& setup, std::span<uint8_t> reply, uint32_t timeout_ms) override {
    if (reply.size() > UINT16_MAX) {
      return LIBUSB_ERROR_INVALID_PARAM;
    }
    return libusb_control_transfer(handle_.get(), setup.request_type, setup.request, setup.value,
                                   setup.index, reply.data(), static_cast<uint16_t>(reply.size()),
                                   timeout_ms);
  }

  // libusb has one function for both directions; going out, it only reads the buffer.
  int control_out(const UsbSetup& setup, ByteView data, uint32_t timeout_ms) override {
    // It copies from the pointer even when there is nothing to copy.
    uint8_t none = 0;
    return control_in(
        setup, {data.empty() ? &none : const_cast<uint8_t*>(data.data()), data.size()}, timeout_ms);
  }

 private:
  std::unique_ptr<libusb_device_handle, decltype(&libusb_close)> handle_;
};

class LibusbDevice final : public UsbDevice {
 public:
  explicit LibusbDevice(libusb_device* device)
      : device_(libusb_ref_device(device), libusb_unref_device) {}

  std::optional<UsbDescriptors> descriptors() const override {
    libusb_device_descriptor raw{};
    if (libusb_get_device_descriptor(device_.get(), &raw) != LIBUSB_SUCCESS) {
      return std::nullopt;
    }
    std::array<uint8_t, kMaxPortDepth> ports{};
    const int depth = libusb_get_port_numbers(device_.get(), ports.data(), ports.size());
    return UsbDescriptors{.bus = libusb_get_bus_number(device_.get()),
                          .address = libusb_get_device_address(device_.get()),
                          .ports = {ports.begin(), ports.begin() + std::max(depth, 0)},
                          .vid = raw.idVendor,
                          .pid = raw.idProduct,
                          .bcd_device = raw.bcdDevice,
                          .manufacturer_index = raw.iManufacturer,
                          .product_index = raw.iProduct,
                          .serial_index = raw.iSerialNumber,
                          .settings = active_settings(device_.get())};
  }

  Result<std::unique_ptr<UsbConnection>, int> open() override {
    libusb_device_handle* handle = nullptr;
    if (const int code = libusb_open(device_.get(), &handle); code != 0 || handle == nullptr) {
      return fail(code != 0 ? code : int{LIBUSB_ERROR_NO_DEVICE});
    }
    return std::make_unique<LibusbConnection>(handle);
  }

 private:
  std::unique_ptr<libusb_device, decltype(&libusb_unref_device)> device_;
};

class LibusbBus final : public UsbBus {
 public:
  Result<std::vector<std::unique_ptr<UsbDevice>>, int> devices() override {
    MUREL_TRY(initialise());
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context_.get(), &list);
    if (count < 0) {
      return fail(static_cast<int>(count));
    }
    const ScopeExit release([&] { libusb_free_device_list(list, /*unref_devices=*/1); });
    std::vector<std::unique_ptr<UsbDevice>> found;
    for (libusb_device* const device : std::span(list, count)) {
      found.push_back(std::make_unique<LibusbDevice>(device));
    }
    return found;
  }

 private:
  // After a failure the next listing tries again.
  Result<void, int> initialise() {
    const std::lock_guard lock(mutex_);
    if (!context_) {
      libusb_context* context = nullptr;
      if (const int code = libusb_init(&context); code != LIBUSB_SUCCESS) {
        return fail(code);
      }
      context_.reset(context);
    }
    return {};
  }

  std::mutex mutex_;
  std::unique_ptr<libusb_context, decltype(&libusb_exit)> context_{nullptr, libusb_exit};
};

}  // namespace

std::unique_ptr<UsbBus> make_libusb_bus() { return std::make_unique<LibusbBus>(); }

}  // namespace murel
