#include "pal/network_adapters.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/route.h>
#include <netinet/in.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/files.h"
#include "base/numbers.h"
#include "base/scope_exit.h"
#include "base/text.h"

namespace murel {
namespace {

uint32_t interface_type(const Path& device) {
  if (path_exists(device / "wireless")) {
    return kIfTypeWifi;
  }
  switch (parse_integer<int>(trim(read_file(device / "type").value_or(""))).value_or(-1)) {
    case ARPHRD_ETHER: return kIfTypeEthernet;
    case ARPHRD_LOOPBACK: return kIfTypeLoopback;
    case ARPHRD_PPP: return kIfTypePpp;
    case ARPHRD_NONE:
    case ARPHRD_TUNNEL:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE: return kIfTypeTunnel;
    default: return kIfTypeOther;
  }
}

// Linux has metrics on routes, not on interfaces: an interface takes that of its default route.
void read_default_route(LanAdapter& adapter, std::string_view routes) {
  for (const std::string_view line : split(routes, '\n')) {
    // Interface, destination, gateway, flags, references, uses, metric, and more.
    const std::vector<std::string_view> columns = split_words(line);
    if (columns.size() < 7 || columns[0] != adapter.adapter_name || columns[1] != "00000000" ||
        (parse_integer<uint32_t>(columns[3], 16).value_or(0) & RTF_GATEWAY) == 0) {
      continue;
    }
    const uint32_t metric = parse_integer<uint32_t>(columns[6]).value_or(0);
    adapter.ipv4_metric = adapter.has_gateway ? std::min(adapter.ipv4_metric, metric) : metric;
    adapter.has_gateway = true;
  }
}

LanAdapter describe_interface(const std::string& name, unsigned flags, std::string_view routes) {
  const Path device = Path("/sys/class/net") / name;
  LanAdapter adapter{.adapter_name = name,
                     .friendly_name = name,
                     .description = path_exists(device / "device") ? "" : "Virtual interface",
                     .if_type = interface_type(device),
                     .up = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0};
  read_default_route(adapter, routes);
  return adapter;
}

in_addr_t ipv4_of(const sockaddr* address) {
  return address == nullptr ? 0 : reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

AdapterAddress to_address(const ifaddrs& entry) {
  return {std::bit_cast<std::array<uint8_t, 4>>(ipv4_of(entry.ifa_addr)),
          static_cast<uint8_t>(std::popcount(ipv4_of(entry.ifa_netmask)))};
}

}  // namespace

std::vector<LanAdapter> scan_lan_adapters() {
  ifaddrs* first = nullptr;
  if (getifaddrs(&first) != 0) {
    return {};
  }
  const ScopeExit release([first] { freeifaddrs(first); });
  const std::string routes = read_file("/proc/net/route").value_or("");

  std::vector<LanAdapter> adapters;
  for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    // A further address may be listed under a label such as "eth0:1".
    const std::string name(entry->ifa_name, std::strcspn(entry->ifa_name, ":"));
    auto adapter = std::ranges::find(adapters, name, &LanAdapter::adapter_name);
    if (adapter == adapters.end()) {
      adapter = adapters.insert(adapter, describe_interface(name, entry->ifa_flags, routes));
    }
    adapter->addresses.push_back(to_address(*entry));
  }
  return adapters;
}

Result<NetworkList> network_list_query(ComWorker& /*worker*/) { return {}; }

}  // namespace murel
