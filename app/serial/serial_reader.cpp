#include "app/serial/serial_reader.h"

#include "app/serial/log.h"
#include "app/serial/uplink_splitter.h"
#include "base/environment.h"
#include "base/numbers.h"
#include "base/overloaded.h"
#include "base/thread.h"

namespace murel {
namespace {

constexpr int kMaxReadFailures = 5;
constexpr Duration kFailurePause = 50ms;
constexpr unsigned kIdleSleepMillis = 50;

// A switch for measuring how the adapter behaves while no read is pending.
bool idle_sleep_requested() {
  const std::string value = env_text("MUREL_SERIAL_READER_IDLE_SLEEP_MS").value_or("");
  return parse_integer<unsigned>(value) == kIdleSleepMillis;
}

}  // namespace

void serial_reader_run(SerialPort& port, std::string_view port_name, BridgeStatus& status) {
  const bool idle_sleep = idle_sleep_requested();
  if (idle_sleep) {
    kSerialLog.warn(
        "B0-1 experiment active: serial reader parks between reads. Diagnostic build behaviour — "
        "unset MUREL_SERIAL_READER_IDLE_SLEEP_MS port={} ms={}",
        port_name, kIdleSleepMillis);
  }
  UplinkSplitter splitter;
  std::array<uint8_t, 4096> buffer{};
  int failures = 0;
  while (!this_thread::stop_requested()) {
    const OsResult<size_t> count = port.read(buffer);
    if (!count) {
      kSerialLog.warn("serial link read failed ({}): {} port={}", ++failures, count.error(),
                      port_name);
      if (failures == kMaxReadFailures) {
        return;
      }
      this_thread::sleep_for(kFailurePause);
    } else if (*count > 0) {
      failures = 0;
      for (UplinkItem& item : splitter.feed({buffer.data(), *count}, steady_now())) {
        std::visit(Overloaded{[&](std::string& line) { status.handle_line(line); },
                              [&](Bytes& frame) { status.handle_frame(std::move(frame)); }},
                   item);
      }
    } else if (idle_sleep) {
      this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMillis));
    }
  }
}

}  // namespace murel
