// The two lines that a stranger may send: HELLO, which pairs or re-admits a phone, and PING.
#pragma once

#include "app/cursor_link/phone_link.h"

namespace murel {

void handle_hello(PhoneLink& link, const PhoneLine& line);
void handle_ping(PhoneLink& link, const PhoneLine& line);

}  // namespace murel
