#include "core/api/api_error.h"

#include <algorithm>

#include "base/percent_decoding.h"
#include "base/text.h"
#include "core/api/api_client.h"

namespace murel {
namespace {

struct ServerErrorBody {
  std::string code;
  std::string message;
  std::optional<std::string> trace_id;
  std::optional<Json> details;

  void describe(Fields& fields) {
    fields.record("ServerErrorBody");
    fields.required("code", code);
    fields.add("message", message);
    fields.add("traceId", trace_id);
    fields.add("details", details);
  }
};

struct ServerErrorEnvelope {
  ServerErrorBody error;

  void describe(Fields& fields) { fields.required("error", error); }
};

const char* code_for_status(uint16_t status) {
  switch (status) {
    case 401: return "not_authenticated";
    case 403: return "permission_denied";
    case 404: return "not_found";
    case 409: return "version_conflict";
    case 429: return "rate_limited";
    default: return status < 500 ? "bad_request" : "server_error";
  }
}

}  // namespace

bool ApiError::is_auth_failure() const {
  return code == "invalid_token" || code == "not_authenticated" ||
         code == "authentication_failed" || code == kSessionReplaced || status == 401;
}

void ApiError::describe(Fields& fields) {
  fields.add("code", code);
  fields.add("details", details).omit_if(!details);
  fields.add("developerMessage", developer_message);
  fields.add("status", status);
  fields.add("traceId", trace_id);
}

tl::unexpected<ApiError> api_failure(std::string_view code, std::optional<std::string> message) {
  return fail(ApiError{.code = std::string(code), .developer_message = std::move(message)});
}

ApiError api_error_from_response(uint16_t status, std::string_view body) {
  const Result<ServerErrorEnvelope> envelope = from_json_text<ServerErrorEnvelope>(body);
  if (!envelope) {
    return {.code = code_for_status(status),
            .status = status,
            .developer_message = reply_excerpt(body)};
  }
  const ServerErrorBody& error = envelope->error;
  return {error.code, status, error.trace_id, error.message, error.details};
}

std::string reply_excerpt(std::string_view body) {
  constexpr size_t kMaxSize = 200;
  return fmt::format("{}{}", cut_at_boundary(body, kMaxSize), body.size() > kMaxSize ? "…" : "");
}

std::string error_page_excerpt(std::string_view url, std::string_view body) {
  std::string text = lossy_utf8(body);
  text.resize(cut_at_boundary(text, kErrorPageSearched).size());
  // The page may repeat an item, or only its value, escaped in its own way or not at all.
  std::vector<std::string> secrets;
  const size_t mark = url.find('?');
  for (const std::string_view item :
       split(mark == std::string_view::npos ? "" : url.substr(mark + 1), '&')) {
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    secrets.emplace_back(item);
    const std::string_view value = item.substr(equals + 1);
    for (const std::string& decoded : {percent_decoded(value), percent_decoded(value, ' ')}) {
      secrets.insert(secrets.end(), {decoded, percent_encode(decoded)});
    }
    secrets.emplace_back(value);
  }
  std::vector<bool> hidden(text.size());
  for (const std::string& secret : secrets) {
    for (size_t at = secret.empty() ? std::string::npos : text.find(secret);
         at != std::string::npos; at = text.find(secret, at + 1)) {
      std::fill_n(hidden.begin() + static_cast<ptrdiff_t>(at), secret.size(), true);
    }
  }
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!hidden[i]) {
      shown += text[i];
    } else if (i == 0 || !hidden[i - 1]) {
      shown += "[hidden]";
    }
  }
  return reply_excerpt(shown);
}

ApiError unreadable_reply(std::string reader_error) {
  // A misplaced text may be a token or a pre-signed address.
  constexpr std::string_view kQuoting = "invalid type: string";
  if (reader_error.starts_with(kQuoting)) {
    reader_error.erase(kQuoting.size(), reader_error.rfind(", expected ") - kQuoting.size());
  }
  return api_failure("invalid_response", std::move(reader_error)).value();
}

}  // namespace murel
