// What a link could not write to its port before it ended, kept for the next link on that port:
// the rest of a frame that a write cut short, which the board waits for before it can read anything
// else, and a session's last reports, which lift what it held on the phone. The next link writes
// them before anything else. Any thread may use it.
#pragma once

#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "app/serial/downlink.h"

namespace murel {

class OwedWrites {
 public:
  // Before what is owed already: a writer took its items before a session's last reports, owed
  // while it was stopping, were queued behind them.
  void owe_first(const std::string& port_name, std::vector<DownlinkBytes> items);
  void owe(const std::string& port_name, std::span<const DownlinkBytes> items);
  // What is owed to the port, which is then no longer owed.
  [[nodiscard]] std::vector<DownlinkBytes> take(std::string_view port_name);
  // A board that is flashed starts anew, and waits for nothing that it was sent before.
  void forget(std::string_view port_name);

 private:
  struct Port {
    std::string name;
    std::deque<DownlinkBytes> items;
  };
  Port& port_of(const std::string& port_name);
  std::vector<Port>::iterator find(std::string_view port_name);

  std::mutex mutex_;
  std::vector<Port> ports_;
};

}  // namespace murel
