// The lines in which the connected phone describes itself or has something logged.
#pragma once

#include "app/cursor_link/phone_link.h"

namespace murel {

void handle_display_state(PhoneLink& link, const PhoneLine& line);
void handle_display_dirty(PhoneLink& link, const PhoneLine& line);
void handle_rotation(PhoneLink& link, const PhoneLine& line);
void handle_device(PhoneLink& link, const PhoneLine& line);
void handle_legacy_log(PhoneLink& link, const PhoneLine& line);
void handle_timed_log(PhoneLink& link, const PhoneLine& line);

}  // namespace murel
