#include "messages.h"

namespace murel {
namespace {

struct RequestHead {
  Json id;
  std::string command;
  std::optional<std::string> window;

  void describe(Fields& fields) {
    fields.record("Request");
    fields.required("id", id);
    fields.required("cmd", command);
    fields.add("window", window);
  }
};

}  // namespace

Result<PageRequest> parse_request(std::string_view message) {
  const Result<Json> json = Json::parse_verbatim(message);
  MUREL_TRY(json);
  Result<RequestHead> head = from_json<RequestHead>(*json);
  MUREL_TRY(head);
  return PageRequest{std::move(head->id), std::move(head->command), (*json)["payload"],
                     std::move(head->window)};
}

std::string reply_message(const Json& id, const CommandResult& result) {
  return fmt::format(R"({{"id":{},"{}":{}}})", id.dump(), result ? "ok" : "error",
                     (result ? *result : result.error()).dump());
}

std::string event_message(std::string_view event, std::optional<std::string_view> window,
                          const Json& payload) {
  return fmt::format(R"({{"event":{},"window":{},"payload":{}}})", Json(event).dump(),
                     Json(window).dump(), payload.dump());
}

}  // namespace murel
