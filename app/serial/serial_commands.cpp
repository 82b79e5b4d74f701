#include "app/serial/serial_commands.h"

#include "app/serial/bridge_naming.h"
#include "app/serial/bridge_probe.h"
#include "app/serial/ch340.h"
#include "app/serial/log.h"
#include "app/serial/serial_report.h"

namespace murel {
namespace {

constexpr Duration kProbeTimeout = 6s;

struct ComPortDetail : SerialPortInfo {
  void describe(Fields& fields) {
    fields.add("port", name);
    fields.add("vid", vid);
    fields.add("pid", pid);
  }
};

struct Esp32SetNameResult : NameWritten {
  BridgeName name;
  bool session_was_running = false;

  void describe(Fields& fields) {
    fields.add("boardId", board_id);
    fields.add("fwName", name);
    fields.add("hidReady", hid_ready);
    fields.add("sessionWasRunning", session_was_running);
  }
};

struct Esp32SetNameError : NameWriteFailure {
  bool session_was_running = false;

  void describe(Fields& fields) {
    fields.add("code", code);
    fields.add("sessionWasRunning", session_was_running);
    fields.add("actualName", actual_name);
    fields.add("actualBoardId", actual_board_id);
  }
};

std::vector<std::string> port_names() {
  std::vector<std::string> names;
  if (const OsResult<std::vector<SerialPortInfo>> ports = list_serial_ports()) {
    std::ranges::transform(*ports, std::back_inserter(names), &SerialPortInfo::name);
  } else {
    kSerialLog.warn("serialport enumeration failed: {}", ports.error());
  }
  return names;
}

std::vector<ComPortDetail> port_details() {
  std::vector<ComPortDetail> details;
  for (const SerialPortInfo& port : serial_ports_detail_list()) {
    details.push_back({port});
  }
  return details;
}

Result<Esp32ProbeResult> probe(SerialLinkState& links, const std::string& port) {
  return esp32_probe_port(links, port, kProbeTimeout);
}

Result<Esp32SetNameResult, Esp32SetNameError> set_name(SerialLinkState& links,
                                                       const std::string& port,
                                                       const std::optional<BridgeName>& name,
                                                       const SerialCommandHooks& hooks) {
  if (!name) {
    return fail(Esp32SetNameError{{"esp32_name_invalid"}});
  }
  // The bridge leaves the phone's bus to come back under the new name.
  const bool session_was_running = hooks.shut_down_hid_session();
  const Result<NameWritten, NameWriteFailure> written = esp32_name_write(links, port, *name);
  if (!written) {
    return fail(Esp32SetNameError{written.error(), session_was_running});
  }
  return Esp32SetNameResult{*written, *name, session_was_running};
}

}  // namespace

void register_serial_commands(CommandTable& commands, const Folders& folders,
                              const SerialCommandHooks& hooks) {
  commands.add_task("hid_serial_ports", {}, &port_names);
  commands.add_task("hid_serial_ports_detail", {}, &port_details);
  commands.add_task("esp32_probe", {"links", "port"}, &probe);
  commands.add_task("esp32_get_name", {"links", "port"}, &esp32_name_read);
  commands.add_task("esp32_set_name", {"links", "port", "mfr", "prod"},
                    [hooks](SerialLinkState& links, const std::string& port,
                            const std::string& manufacturer, const std::string& product) {
                      return set_name(links, port, esp32_name_normalize(manufacturer, product),
                                      hooks);
                    });

  commands.add("esp32_set_load_clamp", {"enabled"}, &SerialLinkState::set_load_clamp);
  commands.add("esp32_set_write_window_log", {"enabled"}, &SerialLinkState::set_write_window_log);
  commands.add("diag_note_cursor_census", {"motionIn", "generated"},
               &SerialDiagnostics::note_census);
  commands.add_task("esp32_serial_diagnostics", {"links"}, [hooks](SerialLinkState& links) {
    return serial_link_status(links, hooks.cursor_effective_hz());
  });

  commands.add_task("ch340_driver_status", {}, [] { return ch340_detect(); });
  commands.add_task("ch340_installer_available", {},
                    [&folders] { return ch340_installer_path(folders).has_value(); });
  commands.add_task("ch340_install_driver", {},
                    [&folders] { return ch340_install_driver(folders); });
}

}  // namespace murel
