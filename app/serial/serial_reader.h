// The body of a link's reader thread.
#pragma once

#include "app/serial/bridge_status.h"
#include "pal/serial_port.h"

namespace murel {

// Feeds `status` until the thread is asked to stop or reads keep failing.
void serial_reader_run(SerialPort& port, std::string_view port_name, BridgeStatus& status);

}  // namespace murel
