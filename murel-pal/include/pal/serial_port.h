// Serial ports, raw, at 8 data bits, no parity and one stop bit, without flow control. One thread
// may read while another writes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/os_error.h"
#include "base/time.h"

namespace murel {

class SerialPort {
 public:
  static constexpr Duration kReadTimeout = 1s;
  static constexpr Duration kWriteTimeout = 20ms;

  struct Written {
    size_t count = 0;
    // How long the system took to accept the write, as against completing it.
    Duration submit_time{};
  };

  virtual ~SerialPort() = default;

  // Returns as soon as there is a byte; 0 after kReadTimeout, or when the thread is asked to stop.
  [[nodiscard]] virtual OsResult<size_t> read(std::span<uint8_t> buffer) = 0;
  // Completes short, or empty, after kWriteTimeout.
  [[nodiscard]] virtual OsResult<Written> write(ByteView bytes) = 0;
  // Returns once all that was written has left.
  [[nodiscard]] virtual OsResult<> flush() = 0;
};

// Exclusively, with DTR and RTS cleared. The name is "COM5" on Windows and a path on Linux.
[[nodiscard]] OsResult<std::unique_ptr<SerialPort>> com_port_open(const std::string& name,
                                                                  uint32_t baud_rate);

// Whether a port's error says that its device is no longer there.
bool is_port_gone(const OsError& error);
// Whether an open's error says that this user lacks the right to the port, which is there.
bool is_port_denied(const OsError& error);

// What the system makes of a port's name, so that two names of one port can be told from two ports.
struct SerialPortNameFacts {
  // Whether the system reads names without regard to case, as Windows reads "com3" as "COM3".
  bool case_blind = false;
  // The port's name as the system reads it when it opens the port, where several spellings lead to
  // one: on Windows "\\?\COM3", "//./COM3" and "\\.\Global\COM3" are all "COM3". Empty where the
  // name is read as it stands.
  std::string system_name{};
  // The device that the name leads to, through any links: on Linux, the number of the character
  // device. None where the system has no such number, or the name leads to no device.
  std::optional<uint64_t> device{};
  // On Windows, the object that the system opens for the name, through any aliases, such as
  // "\Device\Serial0": "COM7", "\\.\GLOBALROOT\Device\Serial0" and a name that
  // DefineDosDevice made for COM7 all lead to it. Empty where the name leads to none now.
  std::string device_object{};
};

SerialPortNameFacts serial_port_name_facts(const std::string& name);

struct SerialPortInfo {
  std::string name{};
  // For a USB serial adapter.
  std::optional<uint16_t> vid{};
  std::optional<uint16_t> pid{};
};

[[nodiscard]] OsResult<std::vector<SerialPortInfo>> list_serial_ports();

}  // namespace murel
