#include <libudev.h>

#include <mutex>

#include "base/numbers.h"
#include "pal/serial_port.h"

namespace murel {
namespace {

template <class T>
using Owned = std::unique_ptr<T, T* (*)(T*)>;

std::optional<uint16_t> usb_id(udev_device* port, const char* attribute) {
  udev_device* const usb = udev_device_get_parent_with_subsystem_devtype(port, "usb", "usb_device");
  const char* const text = usb != nullptr ? udev_device_get_sysattr_value(usb, attribute) : nullptr;
  return text != nullptr ? parse_integer<uint16_t>(text, 16) : std::nullopt;
}

}  // namespace

OsResult<std::vector<SerialPortInfo>> list_serial_ports() {
  // libudev writes process-wide state without a lock (it caches how to get random bytes), also
  // under separate contexts: two commands that list ports at once would race inside it.
  static std::mutex one_at_a_time;
  const std::lock_guard lock(one_at_a_time);
  const Owned<udev> context(udev_new(), udev_unref);
  const Owned<udev_enumerate> scan(udev_enumerate_new(context.get()), udev_enumerate_unref);
  if (!scan) {
    return fail(OsError::last());
  }
  udev_enumerate_add_match_subsystem(scan.get(), "tty");
  if (const int scanned = udev_enumerate_scan_devices(scan.get()); scanned < 0) {
    return fail(OsError{-scanned});
  }
  std::vector<SerialPortInfo> ports;
  for (udev_list_entry* entry = udev_enumerate_get_list_entry(scan.get()); entry != nullptr;
       entry = udev_list_entry_get_next(entry)) {
    const Owned<udev_device> port(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)),
        udev_device_unref);
    const char* const node = port ? udev_device_get_devnode(port.get()) : nullptr;
    // Consoles and pseudo-terminals have no hardware above them.
    if (node != nullptr && udev_device_get_parent(port.get()) != nullptr) {
      ports.push_back({node, usb_id(port.get(), "idVendor"), usb_id(port.get(), "idProduct")});
    }
  }
  return ports;
}

}  // namespace murel
