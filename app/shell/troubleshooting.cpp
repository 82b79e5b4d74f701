#include "app/shell/troubleshooting.h"

namespace murel {

Troubleshooting::Troubleshooting(const Folders& folders, const DriverJournal& journal,
                                 CloudFrame& cloud, DeviceLinks& devices, CursorLinkState& phone,
                                 const EngineHandle& engine,
                                 std::vector<const TopicLog*> topic_logs)
    : phone_(phone),
      engine_(engine),
      topic_logs_(std::move(topic_logs)),
      recorder_(folders.app_data(), devices.serial_links, phone),
      export_(journal, [&devices] { return to_json(devices.view.inspect()); }),
      feedback_(folders.app_data(), journal, devices.usb, cloud, phone),
      temp_logs_(folders.app_data(), [this] { return open_files(); }) {
  devices.hid_session.set_recorder(recorder_);
  phone.hooks.note_gear_change = [this](std::optional<uint32_t> from_hz, uint32_t to_hz) {
    return recorder_.note_gear_change(from_hz, to_hz);
  };
}

void Troubleshooting::manage_in(StateRegistry& states) {
  states.manage(recorder_);
  states.manage(export_);
  states.manage(feedback_);
  states.manage(temp_logs_);
}

std::vector<Path> Troubleshooting::open_files() const {
  std::vector<Path> files = phone_.open_files();
  const auto add = [&](const std::optional<Path>& file) {
    if (file) {
      files.push_back(*file);
    }
  };
  add(recorder_.open_path());
  add(engine_.open_trace_path());
  for (const TopicLog* const log : topic_logs_) {
    add(log->open_path());
  }
  return files;
}

}  // namespace murel
