// Whether two names of serial ports are one port, as the system reads them: "com3" is "COM3" on
// Windows, and on Linux a link to a port is another name for it. Any thread.
#pragma once

#include <string>

#include "pal/serial_port.h"

namespace murel {

bool is_same_port(std::string_view left, std::string_view right);
// The decision, from what the system says of each name.
bool is_same_port(std::string_view left, const SerialPortNameFacts& left_facts,
                  std::string_view right, const SerialPortNameFacts& right_facts);

}  // namespace murel
