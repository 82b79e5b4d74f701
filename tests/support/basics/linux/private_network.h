// A network of the test's own: the calling thread, and every thread and process that it starts
// from then on, see only a loopback interface with the given MTU, so that a test can meet the
// segment sizes of a LAN. Back in the machine's network when it goes. Needs the right to manage
// networks; one thread.
#pragma once

#include <memory>

#include "base/result.h"

namespace murel::test {

class PrivateNetwork {
 public:
  [[nodiscard]] static Result<std::unique_ptr<PrivateNetwork>> enter(int loopback_mtu);
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;
  ~PrivateNetwork();

 private:
  explicit PrivateNetwork(int machines) : machines_(machines) {}

  // The machine's network, to go back to.
  int machines_;
};

}  // namespace murel::test
