#include "app/account/cloud_frame.h"

namespace murel {

void LanguageArgs::describe(Fields& fields) {
  fields.record("LanguageArgs");
  fields.required("language", language);
}

void session_emit_if_replaced(EventSink& events, const ApiError& error) {
  if (error.code == kSessionReplaced) {
    events.emit("murel://session", Json::object({{"type", "desktopSessionReplaced"}}));
  }
}

tl::unexpected<ApiError> CloudFrame::aborted(std::string_view task, std::string_view fault) {
  return api_failure("internal_error",
                     fmt::format("task {} was aborted by a fault: {}", task, fault));
}

}  // namespace murel
