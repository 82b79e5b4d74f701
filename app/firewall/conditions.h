// The conditions of a firewall rule: read from Windows' texts, written as the JSON that the
// fingerprints hash, and asked whether they cover the phone's traffic. Plain values.
#pragma once

#include <variant>

#include "base/json_record.h"

namespace murel {

// In the order of their weight: the verdict on several conditions is the greatest.
enum class RuleMatch { matches, indeterminate, does_not_match };
constexpr auto enum_names(RuleMatch) { return names("matches", "indeterminate", "does_not_match"); }

template <class T>
struct ConditionSet {
  enum class Kind { any, local_subnet, listed, unresolved };

  Kind kind = Kind::any;
  std::vector<T> entries{};
};

struct PortRange {
  uint16_t lo = 0;
  uint16_t hi = 0;
};

// In host order.
using Ipv4 = uint32_t;
std::optional<Ipv4> parse_ipv4(std::string_view text);

struct Subnet {
  Ipv4 ip = 0;
  uint8_t prefix = 0;
};

struct AddressRange {
  Ipv4 lo = 0;
  Ipv4 hi = 0;
};

// A text is a keyword such as "DefaultGateway", or anything else that is not IPv4.
using AddrSpec = std::variant<Ipv4, Subnet, AddressRange, std::string>;

enum class InterfaceType { wireless, lan, remote_access };
constexpr auto enum_names(InterfaceType) { return names("wireless", "lan", "remote_access"); }

using PortSet = ConditionSet<PortRange>;
using AddressSet = ConditionSet<AddrSpec>;
using InterfaceSet = ConditionSet<std::string>;
using InterfaceTypeSet = ConditionSet<InterfaceType>;

PortSet parse_port_set(std::string_view text);
AddrSpec parse_addr_spec(std::string_view entry);
AddressSet parse_local_addresses(std::string_view text);
AddressSet parse_remote_addresses(std::string_view text);
InterfaceTypeSet parse_interface_types(std::string_view text);

Json value_form(const PortSet& ports);
Json value_form(const AddressSet& addresses);
Json value_form(const InterfaceSet& interfaces);
Json value_form(const InterfaceTypeSet& types);

RuleMatch covers(const PortSet& ports, uint16_t port);
// Indeterminate when an entry holds only some of the subnet's addresses.
RuleMatch covers(const AddressSet& addresses, Subnet subnet);
RuleMatch covers(const InterfaceSet& interfaces, std::string_view id, std::string_view name);
RuleMatch covers(const InterfaceTypeSet& types, InterfaceType type);

}  // namespace murel
