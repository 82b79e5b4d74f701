#include "app/firewall/conditions.h"

#include <algorithm>
#include <bit>

#include "base/numbers.h"
#include "base/overloaded.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr uint8_t kAddressBits = 32;

bool means_any(std::string_view text) {
  return trim(text) == "*" || equals_ignoring_case(trim(text), "any");
}

// One entry that `parse_entry` cannot read leaves the whole set unresolved.
template <class T, class Parse>
ConditionSet<T> parse_list(std::string_view text, Parse parse_entry) {
  using Kind = typename ConditionSet<T>::Kind;
  ConditionSet<T> set;
  for (const std::string_view piece : split(text, ',')) {
    if (trim(piece).empty()) {
      continue;
    }
    std::optional<T> entry = parse_entry(trim(piece));
    if (!entry) {
      return {Kind::unresolved};
    }
    set.kind = Kind::listed;
    set.entries.push_back(std::move(*entry));
  }
  return set;
}

// Both sides trimmed; without the separator, the whole text twice.
std::pair<std::string_view, std::string_view> sides_of(std::string_view text, char separator) {
  const size_t position = text.find(separator);
  return {trim(text.substr(0, position)), trim(text.substr(position + 1))};
}

std::optional<PortRange> parse_port_range(std::string_view entry) {
  const auto [left, right] = sides_of(entry, '-');
  const std::optional<uint16_t> first = parse_integer<uint16_t>(left);
  const std::optional<uint16_t> last = parse_integer<uint16_t>(right);
  if (!first || !last) {
    return std::nullopt;
  }
  return PortRange{std::min(*first, *last), std::max(*first, *last)};
}

std::optional<uint8_t> parse_prefix(std::string_view text) {
  if (const std::optional<uint8_t> length = parse_integer<uint8_t>(text)) {
    return *length <= kAddressBits ? length : std::nullopt;
  }
  const std::optional<Ipv4> mask = parse_ipv4(text);
  if (!mask || std::countl_one(*mask) != std::popcount(*mask)) {
    return std::nullopt;
  }
  return static_cast<uint8_t>(std::popcount(*mask));
}

std::string dotted(Ipv4 ip) {
  return fmt::format("{}.{}.{}.{}", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
}

Json entry_form(const PortRange& range) {
  return Json::object({{"lo", range.lo}, {"hi", range.hi}});
}
Json entry_form(const std::string& name) { return name; }
Json entry_form(InterfaceType type) { return name_of(type); }

Json entry_form(const AddrSpec& entry) {
  const auto tagged = [](const char* kind, const Json& value) {
    return Json::object({{"kind", kind}, {"value", value}});
  };
  return std::visit(
      Overloaded{
          [&](Ipv4 ip) { return tagged("ip", dotted(ip)); },
          [&](Subnet net) {
            return tagged("cidr", Json::object({{"ip", dotted(net.ip)}, {"prefix", net.prefix}}));
          },
          [&](AddressRange range) {
            return tagged("range",
                          Json::object({{"lo", dotted(range.lo)}, {"hi", dotted(range.hi)}}));
          },
          [&](const std::string& keyword) { return tagged("keyword", keyword); }},
      entry);
}

template <class T>
Json set_form(const ConditionSet<T>& set, const char* any_text, const char* list_key) {
  using Kind = typename ConditionSet<T>::Kind;
  if (set.kind != Kind::listed) {
    return set.kind == Kind::any            ? any_text
           : set.kind == Kind::local_subnet ? "local_subnet"
                                            : "unresolved";
  }
  Json entries = Json::array();
  for (const T& entry : set.entries) {
    entries.push_back(entry_form(entry));
  }
  return Json::object({{list_key, entries}});
}

// The best that any entry does.
template <class T, class Judge>
RuleMatch set_covers(const ConditionSet<T>& set, Judge judge) {
  using Kind = typename ConditionSet<T>::Kind;
  if (set.kind != Kind::listed) {
    return set.kind == Kind::unresolved ? RuleMatch::indeterminate : RuleMatch::matches;
  }
  RuleMatch best = RuleMatch::does_not_match;
  for (const T& entry : set.entries) {
    best = std::min(best, judge(entry));
  }
  return best;
}

RuleMatch match_if(bool condition) {
  return condition ? RuleMatch::matches : RuleMatch::does_not_match;
}

AddressRange range_of(Subnet subnet) {
  const Ipv4 host_bits = subnet.prefix >= kAddressBits ? 0 : ~Ipv4{0} >> subnet.prefix;
  return {subnet.ip & ~host_bits, subnet.ip | host_bits};
}

std::optional<AddressRange> range_of_entry(const AddrSpec& entry) {
  using Range = std::optional<AddressRange>;
  return std::visit(
      Overloaded{[](Ipv4 ip) {
                   return Range({ip, ip});
                 },
                 [](Subnet subnet) { return Range(range_of(subnet)); },
                 [](AddressRange range) {
                   return Range({std::min(range.lo, range.hi), std::max(range.lo, range.hi)});
                 },
                 [](const std::string&) { return Range(); }},
      entry);
}

}  // namespace

std::optional<Ipv4> parse_ipv4(std::string_view text) {
  const std::vector<std::string_view> octets = split(text, '.');
  Ipv4 ip = 0;
  for (const std::string_view digits : octets) {
    const std::optional<uint8_t> octet = parse_integer<uint8_t>(digits);
    // No sign and no leading zero, which some read as octal.
    if (!octet || digits != std::to_string(*octet)) {
      return std::nullopt;
    }
    ip = (ip << 8) | *octet;
  }
  return octets.size() == 4 ? std::optional(ip) : std::nullopt;
}

PortSet parse_port_set(std::string_view text) {
  return means_any(text) ? PortSet{} : parse_list<PortRange>(text, parse_port_range);
}

AddrSpec parse_addr_spec(std::string_view entry) {
  const bool has_prefix = contains(entry, "/");
  const auto [left, right] = sides_of(entry, has_prefix ? '/' : '-');
  const std::optional<Ipv4> first = parse_ipv4(left);
  if (first && has_prefix) {
    if (const std::optional<uint8_t> prefix = parse_prefix(right)) {
      return Subnet{*first, *prefix};
    }
  } else if (const std::optional<Ipv4> last = parse_ipv4(right); first && last) {
    return contains(entry, "-") ? AddrSpec(AddressRange{*first, *last}) : AddrSpec(*first);
  }
  return std::string(entry);
}

AddressSet parse_local_addresses(std::string_view text) {
  return means_any(text) ? AddressSet{} : parse_list<AddrSpec>(text, parse_addr_spec);
}

AddressSet parse_remote_addresses(std::string_view text) {
  AddressSet set = parse_local_addresses(text);
  const auto* const keyword =
      set.entries.size() == 1 ? std::get_if<std::string>(&set.entries.front()) : nullptr;
  if (keyword != nullptr && equals_ignoring_case(*keyword, "LocalSubnet")) {
    return {AddressSet::Kind::local_subnet};
  }
  return set;
}

InterfaceTypeSet parse_interface_types(std::string_view text) {
  if (equals_ignoring_case(trim(text), "all")) {
    return {};
  }
  return parse_list<InterfaceType>(
      text, [](std::string_view entry) -> std::optional<InterfaceType> {
        const std::string name = to_lower_ascii(entry);
        if (name == "remoteaccess") {
          return InterfaceType::remote_access;
        }
        return name == "lan" || name == "wireless" ? enum_from_name<InterfaceType>(name)
                                                   : std::nullopt;
      });
}

Json value_form(const PortSet& ports) { return set_form(ports, "any", "ports"); }
Json value_form(const AddressSet& addresses) { return set_form(addresses, "any", "set"); }
Json value_form(const InterfaceSet& interfaces) { return set_form(interfaces, "any", "set"); }
Json value_form(const InterfaceTypeSet& types) { return set_form(types, "all", "types"); }

RuleMatch covers(const PortSet& ports, uint16_t port) {
  return set_covers(
      ports, [&](PortRange range) { return match_if(range.lo <= port && port <= range.hi); });
}

RuleMatch covers(const AddressSet& addresses, Subnet subnet) {
  const AddressRange wanted = range_of(subnet);
  return set_covers(addresses, [&](const AddrSpec& entry) {
    const std::optional<AddressRange> range = range_of_entry(entry);
    if (range && range->lo <= wanted.lo && wanted.hi <= range->hi) {
      return RuleMatch::matches;
    }
    const bool apart = range && (range->hi < wanted.lo || wanted.hi < range->lo);
    return apart ? RuleMatch::does_not_match : RuleMatch::indeterminate;
  });
}

RuleMatch covers(const InterfaceSet& interfaces, std::string_view id, std::string_view name) {
  return set_covers(interfaces, [&](const std::string& entry) {
    return match_if(equals_ignoring_case(entry, id) || equals_ignoring_case(entry, name));
  });
}

RuleMatch covers(const InterfaceTypeSet& types, InterfaceType type) {
  return set_covers(types, [&](InterfaceType entry) { return match_if(entry == type); });
}

}  // namespace murel
