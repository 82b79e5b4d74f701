// Reports in envelopes to the bridge board, which is itself the phone's USB input device.
#pragma once

#include "app/hid/hid_transport.h"
#include "app/serial/serial_link.h"

namespace murel {

// The link stays open when the transport goes.
std::unique_ptr<HidTransport> hid_transport_over_serial(std::shared_ptr<SerialLink> link);

}  // namespace murel
