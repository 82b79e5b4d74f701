#include "app/shell/application.h"

#include "app/account/account_commands.h"
#include "app/capture/capture_commands.h"
#include "app/cursor_link/cursor_link_commands.h"
#include "app/hid/hid_commands.h"
#include "app/maintenance/driver_commands.h"
#include "app/shell/log.h"
#include "app/shell/shell_commands.h"
#include "app/troubleshooting/troubleshooting_commands.h"

namespace murel {
namespace {

std::unique_ptr<UsbBackend> start_usb_backend(Instant boot) {
  auto usb = std::make_unique<UsbBackend>();
  kShellLog.info("boot: libusb backend ready elapsed_ms={}", whole_millis(steady_now() - boot));
  return usb;
}

std::unique_ptr<ApiClient> start_api_client(Instant boot) {
  std::unique_ptr<ApiClient> api = api_client_new(api_config_from_environment(), kAppIdentifier);
  kShellLog.info("boot: api client ready elapsed_ms={}", whole_millis(steady_now() - boot));
  return api;
}

}  // namespace

AppState::AppState(const Folders& folders, Instant boot)
    : usb(start_usb_backend(boot)),
      api(start_api_client(boot)),
      journal(folders),
      driver_helper(folders) {}

Application::Application(Host& host, Folders folders, Instant boot)
    : host_(host),
      folders_(std::move(folders)),
      boot_(boot),
      state_(folders_, boot),
      perf_log_(folders_.app_data()),
      aiming_log_(folders_.app_data()) {
  register_states();
  register_commands();
}

void Application::register_states() {
  states_.manage(*state_.api);
  states_.manage(cloud_);
  states_.manage(updater_);
  states_.manage(perf_log_);
  states_.manage(aiming_log_);
  states_.manage(lan_network_);
  states_.manage(phone_.state);
  states_.manage(lan_.upload);
  states_.manage(lan_.firewall);
  states_.manage(engine_);
  troubleshooting_.manage_in(states_);
  devices_.manage_in(states_);
  states_.manage(mapping_window_);
  states_.manage(capture_);
  states_.manage(probe_);
}

void Application::register_commands() {
  register_shell_commands(commands_);
  register_engine_commands(commands_);
  register_capture_commands(commands_);
  register_account_commands(commands_, folders_);
  register_driver_verb_commands(commands_, state_.driver_helper, state_.journal);
  register_driver_plan_commands(commands_, folders_, state_.journal);
  register_app_update_commands(commands_);
  register_lan_network_commands(commands_);
  register_lan_upload_commands(commands_);
  register_firewall_commands(commands_);
  register_cursor_link_commands(commands_);
  register_troubleshooting_commands(commands_);
  devices_.register_commands(commands_, folders_);
}

void Application::on_command(Invocation invocation) { commands_.dispatch(std::move(invocation)); }

void Application::on_window_destroyed(const std::string& label) {
  // The stop waits for a start that opens a device, and for the lifts: not on the window thread.
  // It takes its turn in the session's lane, so that a start that the page asked for before the
  // window went, and that still waits there, has begun and is counted as the request's own.
  const bool queued =
      commands_.post_in_lane(kHidLane, [this] { devices_.hid_session.request_shutdown(); });
  if (!queued) {
    devices_.hid_session.request_shutdown();
  }
  mapping_window_.destroyed_hook(label);
  if (label == kMappingWindow) {
    capture_.force_release("window-destroyed");
  }
  engine_.detach_input();
  if (label == kProbeWindow) {
    probe_.force_release();
  }
}

// The page would release its keys and free the mouse on losing the focus, but a hung page cannot:
// the player could not even get the mouse back.
void Application::on_page_unresponsive(const std::string& label) {
  kShellLog.warn("the page of window {} stopped responding; releasing what it holds", label);
  if (label == kMappingWindow) {
    capture_.force_release("page-unresponsive");
    engine_.detach_input_of_hung_page();
  } else if (label == kProbeWindow) {
    probe_.force_release();
  }
  // Told now, the page may hear it before the keys that the player presses from here on; told
  // again once it answers, in case it did not.
  tell_what_was_released(label);
}

// The page still believes that it plays, or measures, with keys held and the mouse taken. Told what
// was let go in its place, it goes where losing the focus would have taken it.
void Application::on_page_responsive(const std::string& label) {
  kShellLog.info("the page of window {} responds again; telling it what was released", label);
  tell_what_was_released(label);
}

void Application::tell_what_was_released(const std::string& label) {
  if (label == kMappingWindow || label == kProbeWindow) {
    host_.emit_to(label, "murel://input-released", Json("page-unresponsive"));
  }
}

void Application::on_lan_interface_switched() {
  lan_.upload.clear_sessions();
  phone_.state.clear_pending_pairings();
}

void Application::on_exit() {
  watchdog_.stop_and_join();
  // First, so that no command starts something behind the steps that follow.
  commands_.finish();
  updater_.stop();
  phone_.state.shut_down();
  devices_.hid_session.shutdown();
  capture_.force_release("app-exit");
  engine_.detach_input();
  engine_.stop_and_join();
  probe_.force_release();
  devices_.stop();
}

}  // namespace murel
