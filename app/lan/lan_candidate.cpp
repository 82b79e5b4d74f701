#include "app/lan/lan_candidate.h"

#include <algorithm>
#include <set>

#include "base/text.h"

namespace murel {
namespace {

constexpr auto kVpnWords =
    names("vpn", "wireguard", "openvpn", "tap-windows", "tailscale", "zerotier");
constexpr auto kVirtualWords = names("hyper-v", "vethernet", "vmware", "virtualbox", "vbox",
                                     "virtual", "wsl", "loopback", "npcap", "docker");

bool is_usable(const AdapterAddress& address) {
  const uint8_t first = address.octets[0];
  const bool multicast = first >= 224 && first <= 239;
  const bool link_local = first == 169 && address.octets[1] == 254;
  return first != 0 && first != 127 && !multicast && !link_local && address.prefix_length >= 1 &&
         address.prefix_length <= 32;
}

std::string dotted(const AdapterAddress& address) {
  const auto [a, b, c, d] = address.octets;
  return fmt::format("{}.{}.{}.{}", a, b, c, d);
}

LanInterfaceKind kind_of(const LanAdapter& adapter) {
  const std::string text = to_lower_ascii(adapter.description + ' ' + adapter.friendly_name);
  const auto is_mentioned = [&](std::string_view word) { return contains(text, word); };
  if (std::ranges::any_of(kVpnWords, is_mentioned) || adapter.if_type == kIfTypePpp) {
    return LanInterfaceKind::vpn;
  }
  if (adapter.if_type == kIfTypeTunnel) {
    return LanInterfaceKind::tunnel;
  }
  if (std::ranges::any_of(kVirtualWords, is_mentioned)) {
    return LanInterfaceKind::virtual_adapter;
  }
  switch (adapter.if_type) {
    case kIfTypeEthernet: return LanInterfaceKind::ethernet;
    case kIfTypeWifi: return LanInterfaceKind::wifi;
    default: return LanInterfaceKind::unknown;
  }
}

std::span<const LanNetworkEntry> networks_on(const LanAdapter& adapter, const NetworkList& list) {
  std::string key = to_lower_ascii(adapter.adapter_name);
  std::erase_if(key, [](char character) { return character == '{' || character == '}'; });
  const auto found = list.find(key);
  return found == list.end() ? std::span<const LanNetworkEntry>() : found->second;
}

void add_networks(LanCandidate& candidate, std::span<const LanNetworkEntry> networks) {
  std::set<LanNetworkCategory> profiles;
  for (const LanNetworkEntry& network : networks) {
    if (!trim(network.name).empty()) {
      candidate.network_names.push_back(network.name);
    }
    profiles.insert(network.category);
    candidate.has_internet |= network.ipv4_connectivity;
  }
  candidate.profiles.assign(profiles.begin(), profiles.end());
}

std::optional<LanCandidate> to_candidate(const LanAdapter& adapter, const NetworkList& networks) {
  std::vector<AdapterAddress> addresses;
  std::ranges::copy_if(adapter.addresses, std::back_inserter(addresses), is_usable);
  if (!adapter.up || adapter.if_type == kIfTypeLoopback || addresses.empty()) {
    return std::nullopt;
  }
  LanCandidate candidate{.interface_id = adapter.adapter_name,
                         .name = adapter.friendly_name,
                         .kind = kind_of(adapter),
                         .ipv4 = dotted(addresses.front()),
                         .prefix_length = addresses.front().prefix_length,
                         .is_default_route = adapter.has_gateway,
                         .metric = adapter.ipv4_metric};
  std::transform(addresses.begin() + 1, addresses.end(),
                 std::back_inserter(candidate.secondary_ipv4), dotted);
  add_networks(candidate, networks_on(adapter, networks));
  if (candidate.is_physical()) {
    candidate.recommended = candidate.is_default_route || candidate.has_internet;
    candidate.confidence = candidate.recommended ? LanConfidence::high : LanConfidence::medium;
  }
  return candidate;
}

}  // namespace

void LanCandidate::describe(Fields& fields) {
  fields.add("interfaceId", interface_id);
  fields.add("name", name);
  fields.add("networkNames", network_names);
  fields.add("kind", kind);
  fields.add("ipv4", ipv4);
  fields.add("prefixLength", prefix_length);
  fields.add("profiles", profiles);
  fields.add("isDefaultRoute", is_default_route);
  fields.add("recommended", recommended);
  fields.add("confidence", confidence);
  fields.add("metric", metric);
  fields.add("hasInternet", has_internet);
  fields.add("secondaryIpv4", secondary_ipv4).omit_if(secondary_ipv4.empty());
}

LanScan LanScan::of_system(ComWorker& worker) {
  return {scan_lan_adapters(), network_list_query(worker).value_or(NetworkList())};
}

std::vector<LanCandidate> lan_candidates(const LanScan& scan) {
  std::vector<LanCandidate> candidates;
  for (const LanAdapter& adapter : scan.adapters) {
    if (std::optional<LanCandidate> candidate = to_candidate(adapter, scan.networks)) {
      candidates.push_back(std::move(*candidate));
    }
  }
  return candidates;
}

}  // namespace murel
