#include "tests/support/basics/linux/private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/scope_exit.h"

namespace murel::test {
namespace {

Result<> bring_up_loopback(int mtu) {
  const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const ScopeExit close_control([control] { ::close(control); });
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  request.ifr_mtu = mtu;
  if (::ioctl(control, SIOCSIFMTU, &request) != 0) {
    return fail("set the loopback's MTU to {}: {}", mtu, std::strerror(errno));
  }
  if (::ioctl(control, SIOCGIFFLAGS, &request) != 0) {
    return fail("read the loopback's flags: {}", std::strerror(errno));
  }
  request.ifr_flags = static_cast<int16_t>(request.ifr_flags | IFF_UP);
  if (::ioctl(control, SIOCSIFFLAGS, &request) != 0) {
    return fail("bring up the loopback: {}", std::strerror(errno));
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<PrivateNetwork>> PrivateNetwork::enter(int loopback_mtu) {
  const int machines = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (machines < 0) {
    return fail("open this thread's network namespace: {}", std::strerror(errno));
  }
  if (::unshare(CLONE_NEWNET) != 0) {
    const int error = errno;
    ::close(machines);
    return fail("make a network namespace: {}", std::strerror(error));
  }
  std::unique_ptr<PrivateNetwork> network(new PrivateNetwork(machines));
  MUREL_TRY(bring_up_loopback(loopback_mtu));
  return network;
}

PrivateNetwork::~PrivateNetwork() {
  ::setns(machines_, CLONE_NEWNET);
  ::close(machines_);
}

}  // namespace murel::test
