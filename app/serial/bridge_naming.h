// Reading and changing the USB names under which the phone sees the bridge. These wait for the
// board, on the caller's thread.
#pragma once

#include "app/serial/serial_link.h"

namespace murel {

// None when the bridge sends no name in time.
[[nodiscard]] Result<std::optional<BridgeName>> esp32_name_read(SerialLinkState& links,
                                                                const std::string& port);

// None for names that the bridge cannot take.
std::optional<BridgeName> esp32_name_normalize(std::string_view manufacturer,
                                               std::string_view product);

struct NameWritten {
  std::string board_id;
  bool hid_ready = false;
};

struct NameWriteFailure {
  std::string code;
  // What came back instead, when the check after the bridge's restart failed.
  std::optional<BridgeName> actual_name{};
  std::optional<std::string> actual_board_id{};
};

struct NamingTimeouts {
  Duration answer = 2s;
  Duration restart = 12s;
};

// Takes a normalised name, and succeeds once the same board has come back under it.
[[nodiscard]] Result<NameWritten, NameWriteFailure> esp32_name_write(
    SerialLinkState& links, const std::string& port, const BridgeName& name,
    const NamingTimeouts& timeouts = {});

}  // namespace murel
