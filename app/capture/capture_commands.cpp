#include "app/capture/capture_commands.h"

#include "app/capture/mapping_native_capture.h"
#include "app/capture/mapping_window.h"
#include "app/capture/native_capture_probe.h"

namespace murel {

void register_capture_commands(CommandTable& commands) {
  // One lane for all: were a stop overtaken by the start before it, the mouse would stay captured.
  const auto add = [&](std::string_view name, CommandTable::Keys keys, auto handler) {
    commands.add_in_lane("capture", name, std::move(keys), handler);
  };
  add("mapping_window_open", {"args"}, &MappingWindow::open);
  add("mapping_window_resize", {"args"}, &MappingWindow::resize);
  add("mapping_window_close", {}, &MappingWindow::close);
  add("mapping_native_capture_start", {"args"}, &NativeCapture::start);
  add("mapping_native_capture_stop", {}, &NativeCapture::stop);
  add("mapping_native_capture_status", {}, &NativeCapture::status);
  add("native_probe_window_open", {}, &NativeProbe::open_window);
  add("native_probe_start", {"args"}, &NativeProbe::start);
  add("native_probe_stop", {}, &NativeProbe::stop);
  add("native_probe_stats", {}, &NativeProbe::stats);
}

}  // namespace murel
