// The application object: owns all that lasts as long as the process, and is the only place where
// areas are wired together. Members stand in the order of their dependencies, so each is destroyed
// (and its threads joined) before what it uses.
#pragma once

#include <atomic>
#include <mutex>

#include "app/account/cloud_frame.h"
#include "app/capture/mapping_native_capture.h"
#include "app/capture/mapping_window.h"
#include "app/capture/native_capture_probe.h"
#include "app/commands/command_table.h"
#include "app/diagnostics/driver_journal.h"
#include "app/diagnostics/topic_log.h"
#include "app/lan/lan_network.h"
#include "app/maintenance/app_update.h"
#include "app/maintenance/driver_helper.h"
#include "app/runtime_engine/engine_handle.h"
#include "app/shell/device_links.h"
#include "app/shell/lan_services.h"
#include "app/shell/phone_links.h"
#include "app/shell/troubleshooting.h"
#include "host/host.h"

namespace murel {

// What several areas share. Each is handed the members that it uses, not the whole.
struct AppState {
  AppState(const Folders& folders, Instant boot);

  const std::unique_ptr<UsbBackend> usb;
  const std::unique_ptr<ApiClient> api;
  std::atomic<bool> hid_session_running = false;
  // Serialises all USB accessory work.
  std::mutex accessory_test_lock;
  DriverJournal journal;
  DriverHelper driver_helper;
};

class Application final : public HostClient {
 public:
  Application(Host& host, Folders folders, Instant boot);

  void on_ready() override;
  void on_command(Invocation invocation) override;
  void on_window_destroyed(const std::string& label) override;
  void on_page_unresponsive(const std::string& label) override;
  void on_page_responsive(const std::string& label) override;
  void on_exit() override;

  std::map<std::string, CommandTable::Keys> command_arguments() const {
    return commands_.argument_keys();
  }

 private:
  void register_states();
  void register_commands();
  void announce_start();
  void on_lan_interface_switched();
  void tell_what_was_released(const std::string& label);

  Host& host_;
  const Folders folders_;
  const Instant boot_;
  AppState state_;
  RuntimePerfLog perf_log_;
  AimingDebugLog aiming_log_;
  DeviceLinks devices_{state_, host_, folders_, perf_log_};
  CloudFrame cloud_{*state_.api, host_};
  ImageUpload images_{cloud_, host_};
  ComWorker com_worker_;
  LanNetworkState lan_network_{folders_.app_data(),
                               [this] { return LanScan::of_system(com_worker_); },
                               [this] { on_lan_interface_switched(); }};
  PhoneLinks phone_{host_, folders_, devices_, lan_network_};
  LanServices lan_{folders_,     host_,  lan_network_, com_worker_, state_.driver_helper,
                   phone_.state, images_};
  EngineHandle engine_{host_,
                       folders_.app_data(),
                       perf_log_,
                       {.touch = devices_.touch_sink(), .cursor = phone_.cursor_sink()}};
  Troubleshooting troubleshooting_{folders_,
                                   state_.journal,
                                   cloud_,
                                   devices_,
                                   phone_.state,
                                   engine_,
                                   {&perf_log_, &aiming_log_}};
  AppUpdater updater_{state_.api->agent(), host_, folders_.temp, [this] {
                        devices_.hid_session.shutdown();
                        host_.exit(0);
                      }};
  const std::unique_ptr<PointerSystem> pointer_ = PointerSystem::of_system();
  MappingWindow mapping_window_{host_, host_};
  NativeCapture capture_{*pointer_, host_, host_, engine_};
  NativeProbe probe_{*pointer_, host_, host_};

  StateRegistry states_;
  CommandTable commands_{states_};
  Thread watchdog_;
};

}  // namespace murel
