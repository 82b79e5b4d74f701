// The one error of the cloud client, and how the service's replies become records or errors.
#pragma once

#include "base/json_record.h"

namespace murel {

// The service's code for a session that a sign-in on another desktop has taken over.
inline constexpr std::string_view kSessionReplaced = "desktop_session_replaced";

struct ApiError {
  std::string code;
  std::optional<uint16_t> status{};
  std::optional<std::string> trace_id{};
  std::optional<std::string> developer_message{};
  std::optional<Json> details{};

  bool is_auth_failure() const;
  // The form in which the page receives it.
  void describe(Fields& fields);
};

template <class T = void>
using ApiResult = Result<T, ApiError>;

// `return api_failure("code");` for an error that no reply of the service is behind.
[[nodiscard]] tl::unexpected<ApiError> api_failure(std::string_view code,
                                                   std::optional<std::string> message = {});

// From the service's error envelope, or from the status when the body is none.
ApiError api_error_from_response(uint16_t status, std::string_view body);

// The first 200 bytes of a reply, for a developer message.
std::string reply_excerpt(std::string_view body);
// How much of a server's error page `error_page_excerpt` looks at.
inline constexpr size_t kErrorPageSearched = 16384;
// The excerpt of an error page from the server that `url` names, without the query items of `url`,
// which may sign the address, and without their values wherever the page repeats them, as they
// stand in `url` or decoded.
std::string error_page_excerpt(std::string_view url, std::string_view body);

// "invalid_response", without the text of the reply that the reader's error may quote.
ApiError unreadable_reply(std::string reader_error);

template <class Record>
[[nodiscard]] ApiResult<Record> api_decode_reply(std::string_view body) {
  return from_json_text<Record>(body).map_error(unreadable_reply);
}

}  // namespace murel
