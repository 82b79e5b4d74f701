// Puts a UsbPhone and a CH340 adapter where the real libusb and libudev find them. Run with
// umockdev's library preloaded. It prints the test bed's folder, which another program with that
// library takes as UMOCKDEV_DIR, then each request that the phone gets, until its input ends. Each
// argument "request=code,code..." scripts how the phone's next requests of that number end, as
// UsbPhone::script does; "request@microseconds" makes each request of that number take so long, as
// a phone that takes fewer reports than it is sent.
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <cerrno>
#include <cstddef>

#include "base/log.h"
#include "base/numbers.h"
#include "base/queue.h"
#include "base/text.h"
#include "base/thread.h"
#include "pal/standard_streams.h"
#include "tests/support/usb_phone/usb_phone.h"

namespace murel::test {
namespace {

constexpr size_t kSetupSize = 8;
constexpr uint8_t kStartAccessory = 53;

Bytes raw_descriptors(const UsbDescriptors& device) {
  Bytes raw{18, 1, 0x00, 0x02, 0, 0, 0, 64};
  append_le(raw, device.vid);
  append_le(raw, device.pid);
  append_le(raw, device.bcd_device);
  append(raw, Bytes{device.manufacturer_index, device.product_index, device.serial_index, 1});
  const auto count = static_cast<uint8_t>(device.settings.size());
  append(raw, Bytes{9, 2, static_cast<uint8_t>(9 + 16 * count), 0, count, 1, 0, 0x80, 250});
  for (const UsbDescriptors::Setting& setting : device.settings) {
    const UsbDescriptors::Endpoint& endpoint = setting.endpoints.at(0);
    append(raw, Bytes{9, 4, setting.interface_number, 0, 1, setting.interface_class, 0, 0, 0});
    append(raw, Bytes{7, 5, endpoint.address, endpoint.attributes});
    append_le(raw, endpoint.max_packet_size);
    raw.push_back(0);
  }
  return raw;
}

std::string device_path(const UsbDescriptors& device) {
  return fmt::format("/devices/usb1/1-{}", device.ports.at(0));
}

std::string node_name(const UsbDescriptors& device) {
  return fmt::format("bus/usb/001/{:03}", device.address);
}

// How the kernel ends a URB that fails with a libusb code, which libusb turns back into the code.
int urb_status_of(int code) {
  switch (code) {
    case kUsbIo: return -EPROTO;
    case kUsbNoDevice: return -ENODEV;
    default: return -EPIPE;
  }
}

class Emulator {
 public:
  Emulator() {
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&Emulator::on_ioctl), this);
    const UsbDescriptors adapter = UsbPhone({0x1A86, 0x7523, {0xFF}}, 2).descriptors();
    add_usb_device(adapter);
    add(fmt::format("P: {}/ttyUSB0\nN: ttyUSB0\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyUSB0\n",
                    device_path(adapter)));
    plug_in();
  }

  ~Emulator() {
    switches_.close();
    switcher_.join();
    g_object_unref(bed_);
  }

  std::string folder() const { return umockdev_testbed_get_root_dir(bed_); }

  // "request=code,code..." or "request@microseconds".
  void script(std::string_view argument) {
    if (const std::vector<std::string_view> paced = split(argument, '@'); paced.size() == 2) {
      const std::optional<uint8_t> request = parse_integer<uint8_t>(paced[0]);
      const std::optional<int64_t> micros = parse_integer<int64_t>(paced[1]);
      if (!request || !micros) {
        fatal("usb-phone takes request@microseconds");
      }
      durations_[*request] = std::chrono::microseconds(*micros);
      return;
    }
    const std::vector<std::string_view> parts = split(argument, '=');
    const std::optional<uint8_t> request =
        parts.size() == 2 ? parse_integer<uint8_t>(parts[0]) : std::nullopt;
    std::vector<int> codes;
    for (const std::string_view code : split(parts.back(), ',')) {
      const std::optional<int> parsed = parse_integer<int>(code);
      if (!request || !parsed) {
        fatal("usb-phone takes request=code,code...");
      }
      codes.push_back(*parsed);
    }
    phone_.script(request.value(), codes);
  }

 private:
  void add(const std::string& record) {
    if (umockdev_testbed_add_from_string(bed_, record.c_str(), nullptr) == FALSE) {
      fatal("umockdev refused a device");
    }
  }

  void add_usb_device(const UsbDescriptors& device) {
    add(
        fmt::format("P: {0}\nN: {1}\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/{1}\n"
                    "A: busnum=1\nA: devnum={2}\nA: speed=480\nA: bConfigurationValue=1\n"
                    "A: idVendor={3:04x}\nA: idProduct={4:04x}\nH: descriptors={5}\n",
                    device_path(device), node_name(device), device.address, device.vid, device.pid,
                    to_hex(raw_descriptors(device))));
  }

  void plug_in() {
    plugged_ = phone_.descriptors();
    // First, or libusb could open the new device before anything answers for it.
    umockdev_testbed_attach_ioctl(bed_, ("/dev/" + node_name(plugged_)).c_str(), handler_, nullptr);
    add_usb_device(plugged_);
  }

  void reenumerate() {
    const std::string path = "/sys" + device_path(plugged_);
    umockdev_testbed_uevent(bed_, path.c_str(), "remove");
    umockdev_testbed_remove_device(bed_, path.c_str());
    plug_in();
  }

  static gboolean on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, Emulator* self) {
    const int error = self->serve(client);
    umockdev_ioctl_client_complete(client, error != 0 ? -1 : 0, error);
    return TRUE;
  }

  int serve(UMockdevIoctlClient* client) {
    UMockdevIoctlData* const argument = umockdev_ioctl_client_get_arg(client);
    switch (umockdev_ioctl_client_get_request(client)) {
      case USBDEVFS_SUBMITURB: return submit(client, argument);
      case USBDEVFS_REAPURBNDELAY: return reap(client, argument);
      default: return ENOTTY;
    }
  }

  int submit(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    UMockdevIoctlData* const held =
        umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_urb), nullptr);
    auto& urb = *reinterpret_cast<usbdevfs_urb*>(held->data);
    UMockdevIoctlData* const buffer = umockdev_ioctl_data_resolve(
        held, offsetof(usbdevfs_urb, buffer), urb.buffer_length, nullptr);
    const std::span<uint8_t> bytes(buffer->data, buffer->data_len);
    const UsbSetup setup{bytes[0], bytes[1], read_le<uint16_t>(bytes, 2),
                         read_le<uint16_t>(bytes, 4)};
    if (const auto duration = durations_.find(setup.request); duration != durations_.end()) {
      this_thread::sleep_for(duration->second);
    }
    const int count = phone_.control(setup, bytes.subspan(kSetupSize));
    urb.status = count < 0 ? urb_status_of(count) : 0;
    urb.actual_length = std::max(count, 0);
    completed_[client] = {held, setup.request};
    for (const std::vector<std::string> all = phone_.requests(); printed_ < all.size();) {
      write_standard_output(all[printed_++] + '\n');
    }
    return 0;
  }

  int reap(UMockdevIoctlClient* client, UMockdevIoctlData* argument) {
    const auto done = completed_.extract(client);
    if (!done) {
      return EAGAIN;
    }
    umockdev_ioctl_data_set_ptr(umockdev_ioctl_data_resolve(argument, 0, sizeof(void*), nullptr), 0,
                                done.mapped().urb);
    if (done.mapped().request == kStartAccessory) {
      switches_.push(true);
    }
    return 0;
  }

  struct Completed {
    UMockdevIoctlData* urb;
    uint8_t request;
  };

  UMockdevTestbed* const bed_ = umockdev_testbed_new();
  UMockdevIoctlBase* const handler_ = umockdev_ioctl_base_new();
  UsbPhone phone_{{}, 1};
  std::map<uint8_t, Duration> durations_;
  UsbDescriptors plugged_;
  // These two belong to umockdev's thread, which must not change the test bed.
  std::map<UMockdevIoctlClient*, Completed> completed_;
  size_t printed_ = 0;
  Queue<bool> switches_;
  Thread switcher_ = Thread::start_essential("switcher", [this] {
    while (switches_.pop()) {
      // As a phone does, it finishes the request before it leaves the bus.
      this_thread::sleep_for(50ms);
      reenumerate();
    }
  });
};

}  // namespace
}  // namespace murel::test

int main(int argument_count, char** arguments) {
  murel::test::Emulator emulator;
  for (int i = 1; i < argument_count; ++i) {
    emulator.script(arguments[i]);
  }
  murel::write_standard_output(emulator.folder() + '\n');
  while (murel::read_standard_input()) {
  }
}
