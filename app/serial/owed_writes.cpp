#include "app/serial/owed_writes.h"

#include <algorithm>

#include "app/serial/log.h"
#include "app/serial/port_names.h"

namespace murel {
namespace {

// Far more than a cut frame and the lifts of a few sessions; more would only pile up behind a port
// that fails every write.
constexpr size_t kMostItemsPerPort = 16;
constexpr size_t kMostPorts = 4;

void log_dropped(size_t count, const std::string& port_name) {
  if (count > 0) {
    kSerialLog.warn("writes owed to the port dropped count={} port={}", count, port_name);
  }
}

}  // namespace

void OwedWrites::owe_first(const std::string& port_name, std::vector<DownlinkBytes> items) {
  std::erase_if(items, [](const DownlinkBytes& item) { return item.empty(); });
  if (items.empty()) {
    return;
  }
  const std::lock_guard lock(mutex_);
  std::deque<DownlinkBytes>& owed = port_of(port_name).items;
  owed.insert(owed.begin(), items.begin(), items.end());
  const size_t dropped = owed.size() - std::min(owed.size(), kMostItemsPerPort);
  owed.resize(owed.size() - dropped);
  log_dropped(dropped, port_name);
}

void OwedWrites::owe(const std::string& port_name, std::span<const DownlinkBytes> items) {
  if (std::ranges::all_of(items, &DownlinkBytes::empty)) {
    return;
  }
  const std::lock_guard lock(mutex_);
  std::deque<DownlinkBytes>& owed = port_of(port_name).items;
  size_t dropped = 0;
  for (const DownlinkBytes& item : items) {
    if (item.empty()) {
      continue;
    }
    if (owed.size() < kMostItemsPerPort) {
      owed.push_back(item);
    } else {
      ++dropped;
    }
  }
  log_dropped(dropped, port_name);
}

std::vector<DownlinkBytes> OwedWrites::take(std::string_view port_name) {
  const std::lock_guard lock(mutex_);
  const auto port = find(port_name);
  if (port == ports_.end()) {
    return {};
  }
  std::vector<DownlinkBytes> items(port->items.begin(), port->items.end());
  ports_.erase(port);
  return items;
}

void OwedWrites::forget(std::string_view port_name) {
  const std::lock_guard lock(mutex_);
  if (const auto port = find(port_name); port != ports_.end()) {
    ports_.erase(port);
  }
}

OwedWrites::Port& OwedWrites::port_of(const std::string& port_name) {
  if (const auto port = find(port_name); port != ports_.end()) {
    return *port;
  }
  if (ports_.size() == kMostPorts) {
    log_dropped(ports_.front().items.size(), ports_.front().name);
    ports_.erase(ports_.begin());
  }
  return ports_.emplace_back(Port{port_name, {}});
}

std::vector<OwedWrites::Port>::iterator OwedWrites::find(std::string_view port_name) {
  return std::ranges::find_if(ports_,
                              [&](const Port& port) { return is_same_port(port.name, port_name); });
}

}  // namespace murel
