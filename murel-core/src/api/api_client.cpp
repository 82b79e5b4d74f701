#include "core/api/api_client.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/text.h"
#include "core/api/signing.h"

namespace murel {
namespace {

// No encoding protects such a segment: a server resolves it, and reaches another endpoint.
bool has_dot_segment(std::string_view path) {
  return std::ranges::any_of(
      split(path.substr(0, path.find('?')), '/'),
      [](std::string_view segment) { return segment == "." || segment == ".."; });
}

bool is_unreserved(char c) { return is_ascii_alphanumeric(c) || contains("-._~", {&c, 1}); }

}  // namespace

ApiClient::ApiClient(ApiClientConfig config, std::unique_ptr<SessionStore> store)
    : config_(std::move(config)),
      session_(std::move(store)),
      agent_(
          {.user_agent = "Murel/" + config_.app_version, .download_pace = config_.download_pace}),
      signed_paths_(default_signed_paths()) {}

ApiResult<std::string> ApiClient::send(const ApiRequest& request) {
  if (has_dot_segment(request.path)) {
    return api_failure("network_error", R"(invalid URL: a path segment is "." or "..")");
  }
  const std::string body = request.body ? request.body->dump() : "";
  ApiResult<HeaderList> headers = headers_for(request, body);
  MUREL_TRY(headers);
  ApiResult<std::string> reply = api_exchange(
      agent_,
      {std::string(request.method), config_.base_url + request.path, std::move(*headers), body});
  if (!reply && reply.error().code == kSessionReplaced) {
    session_.set_user(std::nullopt);
  }
  return reply;
}

ApiResult<HeaderList> ApiClient::headers_for(const ApiRequest& request, std::string_view body) {
  const std::optional<Secret>& secret = request.credential.secret;
  if (request.force_signing && !secret) {
    return api_failure("missing_signing_secret");
  }
  const std::string client_info =
      client_info_header_value(config_, session_.install_id(), request.language);
  HeaderList headers{{"Accept", "application/json"},
                     {"Accept-Language", std::string(request.language)},
                     {"X-Murel-Client-Version", config_.app_version},
                     {"X-Murel-Client-Info", client_info}};
  if (!body.empty()) {
    headers.emplace_back("Content-Type", "application/json");
  }
  if (!secret) {
    return headers;
  }
  const char* const scheme =
      request.credential.kind == IdentityType::user ? "Token " : "Anonymous ";
  headers.emplace_back("Authorization", scheme + secret->token);
  if (request.force_signing || is_signed_path(request.path)) {
    const SigningInput input{
        .method = request.method,
        .path = std::string(signing_base_path(config_.base_url)) + request.path,
        .body = body,
        .client_info = client_info};
    std::ranges::move(signing_headers(secret->signing_secret, input), std::back_inserter(headers));
  }
  return headers;
}

bool ApiClient::is_signed_path(std::string_view path) const {
  const std::lock_guard lock(mutex_);
  return signed_path_matches(signed_paths_, path);
}

void ApiClient::reset_signed_paths(const std::vector<std::string>& more) {
  std::vector<std::string> paths = default_signed_paths();
  paths.insert(paths.end(), more.begin(), more.end());
  const std::lock_guard lock(mutex_);
  signed_paths_ = std::move(paths);
}

Json ApiClient::described_body(std::string_view language, const Json::Object& more) {
  Json::Object members = client_descriptor(config_, session_.install_id(), language);
  members.insert(members.end(), more.begin(), more.end());
  return Json::object_in_order(std::move(members));
}

std::unique_ptr<ApiClient> api_client_new(ApiClientConfig config, std::string_view service) {
  return std::make_unique<ApiClient>(
      std::move(config), std::make_unique<CredentialSessionStore>(std::string(service)));
}

ApiResult<std::string> api_exchange(HttpAgent& agent, OutgoingRequest request) {
  const Result<FetchedReply> reply = agent.fetch(std::move(request), kMaxReplySize);
  if (!reply) {
    return api_failure("network_error", reply.error());
  }
  if (!reply->head.succeeded()) {
    return fail(api_error_from_response(reply->head.status, lossy_utf8(reply->body.value_or(""))));
  }
  if (!reply->body) {
    return api_failure("invalid_response", "read body: " + reply->body.error());
  }
  return lossy_utf8(*reply->body);
}

std::string percent_encode(std::string_view text) {
  std::string encoded;
  for (const char c : text) {
    encoded +=
        is_unreserved(c) ? std::string(1, c) : fmt::format("%{:02X}", static_cast<uint8_t>(c));
  }
  return encoded;
}

}  // namespace murel
