#include "app/maintenance/firmware.h"

#include "app/maintenance/firmware_files.h"
#include "app/maintenance/flash_progress.h"
#include "app/serial/bridge_probe.h"
#include "app/serial/port_names.h"
#include "base/log.h"
#include "base/scope_exit.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_lib::firmware"};
// The tool resets the board as it leaves.
constexpr Duration kRebootPause = 1500ms;
constexpr Duration kHandshakeTimeout = 12s;

// Puts the lines of one of the tool's streams together, and passes them on.
class OutputRelay {
 public:
  OutputRelay(EventSink& events, FlashTicker& ticker) : events_(events), ticker_(ticker) {}

  void take(std::string_view bytes) {
    for (size_t end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n')) {
      line_ += bytes.substr(0, end);
      bytes.remove_prefix(end + 1);
      if (line_.ends_with('\r')) {
        line_.pop_back();
      }
      pass_on();
    }
    line_ += bytes;
  }

  void finish() {
    if (!line_.empty()) {
      pass_on();
    }
  }

 private:
  void pass_on() {
    const FlashProgressEvent event{.kind = "log", .line = lossy_utf8(std::exchange(line_, {}))};
    ticker_.raise_to(flash_output_percent_parse(event.line).value_or(0));
    event.emit(events_);
  }

  EventSink& events_;
  FlashTicker& ticker_;
  std::string line_;
};

bool serial_link_resume_after_flash(const std::shared_ptr<SerialLink>& link) {
  if (!link) {
    return false;
  }
  const Result<> resumed = link->resume();
  if (!resumed) {
    kLog.warn("serial link resume after flash failed: {}", resumed.error());
  }
  return resumed.has_value();
}

}  // namespace

Result<> FirmwareState::flash(const std::string& port, std::optional<uint32_t> baud) {
  if (flashing_.exchange(true)) {
    return fail("flash_in_progress");
  }
  // So that the last flash's "done" comes before anything of this one.
  worker_.join();
  // Before the users are stopped: a device watcher's pass that began earlier must not take the
  // port back while the tool holds it.
  links_.reserve_for_flash(port);
  ScopeExit give_up([this] {
    serial_link_resume_after_flash(links_.current());
    links_.end_flash_reservation();
    flashing_ = false;
  });

  stop_bridge_users_();
  if (const std::shared_ptr<SerialLink> link = links_.current();
      link && is_same_port(link->port_name(), port)) {
    link->suspend_for_flash();
  }
  Result<Process> tool = start_tool(port, baud);
  MUREL_TRY(tool);
  worker_ = Thread::start_essential(
      "murel-flash",
      [this, running = std::make_shared<Process>(std::move(*tool))] { see_through(*running); });
  give_up.dismiss();
  return {};
}

Result<Process> FirmwareState::start_tool(const std::string& port,
                                          std::optional<uint32_t> baud) const {
  const std::optional<Path> program = find_flashing_tool(folders_);
  if (!program) {
    return fail("espflash_not_bundled");
  }
  const std::optional<Path> image = find_firmware_image(folders_);
  if (!image) {
    return fail("firmware_not_bundled");
  }
  std::vector<std::string> arguments{"write-bin", "--port", port};
  if (baud) {
    arguments.insert(arguments.end(), {"--baud", std::to_string(*baud)});
  }
  arguments.insert(arguments.end(), {"0x0", path_text(*image)});

  kLog.info("flashing firmware port={} image={}", port, path_text(*image));
  OsResult<Process> tool = Process::spawn({.program = *program, .arguments = std::move(arguments)});
  if (!tool) {
    kLog.warn("espflash spawn failed: {}", tool.error());
    return fail("spawn_failed: {}", tool.error());
  }
  return std::move(*tool);
}

void FirmwareState::see_through(Process& tool) {
  const bool success = relay_until_exit(tool);
  if (this_thread::stop_requested()) {
    // The tool is left to finish: killing it would leave the board half written.
    return;
  }
  kLog.info("firmware flash finished success={}", success);
  take_bridge_back();
  links_.end_flash_reservation();
  // First: the page may flash again as soon as it has seen "done".
  flashing_ = false;
  FlashProgressEvent{.kind = "done", .success = success, .progress = 1}.emit(events_);
}

bool FirmwareState::relay_until_exit(Process& tool) {
  FlashTicker ticker(events_, kFlashWriting);
  OutputRelay output(events_, ticker);
  OutputRelay errors(events_, ticker);
  const OsResult<std::optional<int>> exit_code =
      tool.wait(kNever, [&](Process::Stream stream, std::string_view bytes) {
        (stream == Process::Stream::output ? output : errors).take(bytes);
      });
  output.finish();
  errors.finish();
  return exit_code && *exit_code == 0;
}

void FirmwareState::take_bridge_back() {
  const FlashTicker ticker(events_, kFlashRebooting);
  const std::shared_ptr<SerialLink> link = links_.current();
  if (!link || !this_thread::sleep_for(kRebootPause) || !serial_link_resume_after_flash(link)) {
    return;
  }
  if (const Result<Esp32ProbeResult> probe =
          esp32_probe_port(links_, link->port_name(), kHandshakeTimeout)) {
    kLog.info("bridge re-probed after flash proto={} applink={}", Json(probe->fw_proto).dump(),
              probe->supports_app_link);
  } else {
    kLog.warn("bridge re-probe after flash failed: {}", probe.error());
  }
}

void register_firmware_commands(CommandTable& commands) {
  commands.add_task("firmware_available", {"state"},
                    [](FirmwareState& state) { return firmware_available(state.folders()); });
  commands.add_task("firmware_bundled_version", {"state"},
                    [](FirmwareState& state) { return firmware_bundled_version(state.folders()); });
  commands.add_in_lane("firmware", "firmware_flash", {"port", "baud"}, &FirmwareState::flash);
}

}  // namespace murel
