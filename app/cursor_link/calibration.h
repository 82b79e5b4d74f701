// The acknowledged exchange of a raw-touch test. Each side numbers its CAL lines and repeats them
// until the other answers ACK.
#pragma once

#include "app/cursor_link/cal_report.h"
#include "app/cursor_link/phone_link.h"

namespace murel {

// Waits for the phone, for up to six seconds. Any other open session counts as none.
[[nodiscard]] Result<> cursor_cal_send_acked(PhoneLink& link, std::string_view session_id,
                                             std::string_view command, std::string_view argument);
void handle_cal_ack(PhoneLink& link, const PhoneLine& line);

// Acknowledges the line, and answers its report unless that is a repeat or does not read.
std::optional<CalReport> receive_cal_report(PhoneLink& link, const PhoneLine& line);

}  // namespace murel
