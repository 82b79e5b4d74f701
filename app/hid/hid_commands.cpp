#include "app/hid/hid_commands.h"

#include "app/hid/hid_session.h"

namespace murel {
namespace {

template <HidReportKind kKind>
Result<> send(HidSessionState& session, const std::array<uint8_t, report_size(kKind)>& report) {
  return session.send_report(kKind, report);
}

}  // namespace

void register_hid_commands(CommandTable& commands) {
  commands.add_in_lane(kHidLane, "hid_session_start", {"args"}, &HidSessionState::start);
  commands.add_in_lane(kHidLane, "hid_session_stop", {}, &HidSessionState::stop);
  commands.add("hid_send_key", {"state", "report"}, &send<HidReportKind::keyboard>);
  commands.add("hid_send_mouse", {"state", "report"}, &send<HidReportKind::mouse>);
  commands.add("hid_send_touch", {"state", "report"}, &send<HidReportKind::touch>);
}

}  // namespace murel
