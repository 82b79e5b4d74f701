// What every command that talks to the cloud service shares: it runs as a task, fails with an
// ApiError object, and tells the pages when another desktop has taken over the session.
//
//   add_cloud_command<LanguageArgs>(commands, "session_me", [](ApiClient& api, const auto& args) {
//     return api_me(api, args.language);
//   });
#pragma once

#include "app/commands/command_table.h"
#include "core/api/api_client.h"
#include "host/events.h"

namespace murel {

struct LanguageArgs {
  std::string language;

  void describe(Fields& fields);
};

// Emits "murel://session" for the error "desktop_session_replaced", and nothing for any other.
void session_emit_if_replaced(EventSink& events, const ApiError& error);

// A managed state. Any thread may use it.
class CloudFrame {
 public:
  CloudFrame(ApiClient& api, EventSink& events) : api_(api), events_(events) {}

  const std::string& base_url() const { return api_.base_url(); }

  // Answers the ApiResult of `operation(api)`. A fault inside it becomes "internal_error".
  template <class Operation>
  auto run(std::string_view task, const Operation& operation) {
    std::invoke_result_t<Operation, ApiClient&> result;
    if (const Result<> ran = catch_faults([&] { result = operation(api_); }); !ran) {
      result = aborted(task, ran.error());
    }
    if (!result) {
      session_emit_if_replaced(events_, result.error());
    }
    return result;
  }

 private:
  static tl::unexpected<ApiError> aborted(std::string_view task, std::string_view fault);

  ApiClient& api_;
  EventSink& events_;
};

// `operation` takes the client and the record that the page gives under "args".
template <class Args, class Operation>
void add_cloud_command(CommandTable& commands, const char* name, Operation operation) {
  commands.add_task(name, {"state", "args"}, [=](CloudFrame& frame, const Args& args) {
    return frame.run(name, [&](ApiClient& api) { return operation(api, args); });
  });
}

}  // namespace murel
