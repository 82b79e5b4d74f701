// The one client of the cloud service, and the pipeline that its requests go through. The endpoints
// are the api_… functions in the headers beside this one. Any number of threads may use the client
// at once; a request blocks its thread, is tried once and is never logged.
#pragma once

#include <mutex>

#include "core/api/api_error.h"
#include "core/api/client_config.h"
#include "core/api/http_agent.h"
#include "core/api/session_state.h"

namespace murel {

// Of the service's own replies, and of any error reply.
inline constexpr size_t kMaxReplySize = size_t{10} * 1024 * 1024;

struct ApiRequest {
  std::string_view method = "GET";
  // Below the base URL, with its query. Outside text in it has passed percent_encode.
  std::string path;
  std::optional<Json> body{};
  ActiveCredential credential{};
  // Otherwise a request is signed when it has a credential and its path is on the list.
  bool force_signing = false;
  std::string_view language{};
};

class ApiClient {
 public:
  ApiClient(ApiClientConfig config, std::unique_ptr<SessionStore> store);

  // The body of a successful reply. One that says "desktop_session_replaced" signs the user out.
  [[nodiscard]] ApiResult<std::string> send(const ApiRequest& request);

  template <class Record>
  [[nodiscard]] ApiResult<Record> call(const ApiRequest& request) {
    return send(request).and_then(api_decode_reply<Record>);
  }

  // From now on the signed paths are the default ones and these.
  void reset_signed_paths(const std::vector<std::string>& more);

  // The client descriptor followed by `more`, as a request body.
  Json described_body(std::string_view language, const Json::Object& more = {});

  ActiveCredential active_credential() { return session_.active_credential(); }
  const std::string& base_url() const { return config_.base_url; }
  SessionState& session() { return session_; }
  HttpAgent& agent() { return agent_; }

 private:
  ApiResult<HeaderList> headers_for(const ApiRequest& request, std::string_view body);
  bool is_signed_path(std::string_view path) const;

  const ApiClientConfig config_;
  SessionState session_;
  HttpAgent agent_;
  mutable std::mutex mutex_;
  std::vector<std::string> signed_paths_;
};

// With its credentials in the system's store, under this service name.
std::unique_ptr<ApiClient> api_client_new(ApiClientConfig config, std::string_view service);

// One exchange with the service, without the pipeline's headers: the text of a successful reply.
[[nodiscard]] ApiResult<std::string> api_exchange(HttpAgent& agent, OutgoingRequest request);

// Keeps letters, digits and "-._~", so that the text stays one path segment or one query value.
std::string percent_encode(std::string_view text);

}  // namespace murel
