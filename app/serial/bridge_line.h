// The kinds of text line that the bridge sends.
#pragma once

#include <variant>

#include "base/json_record.h"

namespace murel {

// The USB names under which the phone sees the bridge.
struct BridgeName {
  std::string manufacturer{};
  std::string product{};

  bool operator==(const BridgeName&) const = default;
  void describe(Fields& fields) {
    fields.add("mfr", manufacturer);
    fields.add("prod", product);
  }
};

namespace bridge_line {

struct Other {};
struct Handshake {
  uint32_t protocol;
};
struct Mac {
  // Twelve upper-case hexadecimal digits; none when the line holds anything else.
  std::optional<std::string> board_id;
};
struct Name {
  BridgeName name;
};
struct Version {
  std::string text;
};
struct NameSet {};
struct NameError {
  std::string_view code;
};
struct AppLinkArmed {};
struct HidStatus {
  bool ready;
};

}  // namespace bridge_line

using BridgeLine =
    std::variant<bridge_line::Other, bridge_line::Handshake, bridge_line::Mac, bridge_line::Name,
                 bridge_line::Version, bridge_line::NameSet, bridge_line::NameError,
                 bridge_line::AppLinkArmed, bridge_line::HidStatus>;

BridgeLine serial_line_classify(std::string_view line);

}  // namespace murel
