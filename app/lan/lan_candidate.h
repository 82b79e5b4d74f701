// Which adapters a phone could reach the PC through, and how likely each is the right one.
#pragma once

#include "base/json_record.h"
#include "pal/network_adapters.h"

namespace murel {

// In the order of preference.
enum class LanInterfaceKind { wifi, ethernet, vpn, tunnel, virtual_adapter, unknown };
constexpr auto enum_names(LanInterfaceKind) {
  return names("wifi", "ethernet", "vpn", "tunnel", "virtual", "unknown");
}

enum class LanConfidence { high, medium, low };
constexpr auto enum_names(LanConfidence) { return names("high", "medium", "low"); }

struct LanCandidate {
  std::string interface_id;
  std::string name;
  std::vector<std::string> network_names;
  LanInterfaceKind kind = LanInterfaceKind::unknown;
  std::string ipv4;
  uint8_t prefix_length = 0;
  std::vector<LanNetworkCategory> profiles;
  bool is_default_route = false;
  bool recommended = false;
  LanConfidence confidence = LanConfidence::low;
  uint32_t metric = 0;
  bool has_internet = false;
  std::vector<std::string> secondary_ipv4;

  bool is_physical() const {
    return kind == LanInterfaceKind::wifi || kind == LanInterfaceKind::ethernet;
  }
  void describe(Fields& fields);
};

struct LanScan {
  std::vector<LanAdapter> adapters{};
  NetworkList networks{};

  // What the system does not tell is left empty.
  static LanScan of_system(ComWorker& worker);
};

// In the adapters' order.
std::vector<LanCandidate> lan_candidates(const LanScan& scan);

}  // namespace murel
