// The messages between a page and the host, one JSON object each, the same on every back end:
//
//   in   {"id":7,"cmd":"runtime_engine_wheel","payload":{"deltaY":-100},"window":"main"}
//   out  {"id":7,"ok":null}    {"id":7,"error":"engine_not_running"}
//   out  {"event":"murel://engine-aiming","window":"mapping","payload":true}
#pragma once

#include <optional>
#include <string>

#include "base/json_record.h"
#include "host/invocation.h"

namespace murel {

struct PageRequest {
  Json id{};
  std::string command{};
  Json payload{};
  // Believed only from the headless channel; a page is known by its view.
  std::optional<std::string> window{};
};

[[nodiscard]] Result<PageRequest> parse_request(std::string_view message);
std::string reply_message(const Json& id, const CommandResult& result);
std::string event_message(std::string_view event, std::optional<std::string_view> window,
                          const Json& payload);

}  // namespace murel
