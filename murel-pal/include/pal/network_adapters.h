// The system's IPv4 adapters and the networks on them, as raw facts. Any thread may ask.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/enum_names.h"
#include "pal/com_worker.h"

namespace murel {

// IANA's interface types, which Windows reports and the Linux back end translates to.
inline constexpr uint32_t kIfTypeOther = 1;
inline constexpr uint32_t kIfTypeEthernet = 6;
inline constexpr uint32_t kIfTypePpp = 23;
inline constexpr uint32_t kIfTypeLoopback = 24;
inline constexpr uint32_t kIfTypeWifi = 71;
inline constexpr uint32_t kIfTypeTunnel = 131;

struct AdapterAddress {
  std::array<uint8_t, 4> octets{};
  uint8_t prefix_length = 0;
};

struct LanAdapter {
  std::string adapter_name{};  // On Windows a GUID in braces.
  std::string friendly_name{};
  std::string description{};
  std::vector<AdapterAddress> addresses{};
  uint32_t if_type = kIfTypeOther;
  uint32_t ipv4_metric = 0;
  bool up = false;
  bool has_gateway = false;
};

enum class LanNetworkCategory { domain, private_network, public_network };
constexpr auto enum_names(LanNetworkCategory) { return names("domain", "private", "public"); }

struct LanNetworkEntry {
  std::string name{};
  bool ipv4_connectivity = false;
  LanNetworkCategory category = LanNetworkCategory::public_network;
};

// By the adapter's GUID, in lower case and without braces.
using NetworkList = std::map<std::string, std::vector<LanNetworkEntry>>;

// None when the system does not tell.
std::vector<LanAdapter> scan_lan_adapters();
// Linux keeps no such list; there it is empty.
[[nodiscard]] Result<NetworkList> network_list_query(ComWorker& worker);

}  // namespace murel
