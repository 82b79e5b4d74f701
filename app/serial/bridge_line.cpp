#include "app/serial/bridge_line.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/numbers.h"
#include "base/text.h"

namespace murel {
namespace {

using namespace bridge_line;

constexpr size_t kBoardIdLength = 12;
constexpr size_t kMaxVersionLength = 32;

BridgeLine read_handshake(std::string_view text) {
  const std::optional<uint32_t> protocol = parse_integer<uint32_t>(text);
  return protocol ? BridgeLine(Handshake{*protocol}) : Other{};
}

BridgeLine read_mac(std::string_view text) {
  const bool valid = text.size() == kBoardIdLength && from_hex(text);
  return Mac{valid ? std::optional(to_upper_ascii(text)) : std::nullopt};
}

BridgeLine read_name(std::string_view text) {
  const std::vector<std::string_view> sides = split(text, '|');
  if (sides.size() != 2) {
    return Other{};
  }
  return Name{{std::string(trim(sides[0])), std::string(trim(sides[1]))}};
}

BridgeLine read_version(std::string_view text) {
  const bool valid = !text.empty() && text.size() <= kMaxVersionLength &&
                     std::ranges::all_of(text, [](char one) { return one > ' ' && one <= '~'; });
  return valid ? BridgeLine(Version{std::string(text)}) : Other{};
}

BridgeLine read_error(std::string_view text) {
  if (text == "NAME_INVALID" || text == "LINE_TOO_LONG") {
    return NameError{"esp32_name_invalid"};
  }
  return NameError{text == "NAME_STORE_FAILED" ? "esp32_name_store_failed"
                                               : "esp32_name_write_failed"};
}

struct Prefixed {
  std::string_view prefix;
  BridgeLine (*read)(std::string_view rest);
};

constexpr std::array<Prefixed, 5> kPrefixed{{{"HANDSHAKE:murel-", read_handshake},
                                             {"MAC:", read_mac},
                                             {"NAME:", read_name},
                                             {"VER:", read_version},
                                             {"ERR:", read_error}}};

}  // namespace

BridgeLine serial_line_classify(std::string_view line) {
  line = trim(line);
  for (const auto& [prefix, read] : kPrefixed) {
    if (line.starts_with(prefix)) {
      return read(trim(line.substr(prefix.size())));
    }
  }
  if (line == "OK:NAME_SET") {
    return NameSet{};
  }
  if (line == "OK:APPLINK") {
    return AppLinkArmed{};
  }
  if (contains(line, "HID ready") || contains(line, "HID Connected")) {
    return HidStatus{true};
  }
  if (contains(line, "Disconnected") || contains(to_lower_ascii(line), "hid waiting")) {
    return HidStatus{false};
  }
  return Other{};
}

}  // namespace murel
