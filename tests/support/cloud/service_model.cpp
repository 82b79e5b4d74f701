#include "tests/support/cloud/service_model.h"

#include <algorithm>

#include "base/crypto.h"
#include "base/enum_names.h"
#include "base/numbers.h"
#include "base/text.h"

namespace murel::test {
namespace {

constexpr const char* kExpiry = "2030-01-01T00:00:00Z";

std::string path_of(const WireRequest& request) {
  return request.target.substr(0, request.target.find('?'));
}

bool needs_signature(std::string_view path) {
  return std::ranges::any_of(names("/anonymous", "/upload-sessions", "/download-url",
                                   "/thumbnail-url", "/lookup", "/logs"),
                             [&](std::string_view ending) { return path.ends_with(ending); });
}

Json user_record(const std::string& username) {
  return Json::object({{"id", 7}, {"username", username}, {"hasPassword", true}});
}

WireReply single_page(const std::map<std::string, Json>& records) {
  Json results = Json::array();
  for (const auto& [id, record] : records) {
    results.push_back(record);
  }
  return json_reply(Json::object({{"next", nullptr}, {"results", results}}));
}

}  // namespace

WireReply json_reply(const Json& body, int status) {
  return {.status = status, .body = body.dump(), .headers = {{"Content-Type", "application/json"}}};
}

WireReply error_reply(int status, std::string_view code) {
  return json_reply(Json::object({{"error", Json::object({{"code", code}})}}), status);
}

// A "*" in the pattern stands for one segment.
bool ServiceModel::Call::is(std::string_view method, std::string_view pattern) const {
  return request.method == method &&
         std::ranges::equal(split(pattern, '/'), segments, [](auto wanted, auto given) {
           return wanted == "*" || wanted == given;
         });
}

ServiceModel::Identity* ServiceModel::identity_of(const WireRequest& request) {
  const auto found = identities_.find(request.header("Authorization").value_or(""));
  return found != identities_.end() ? &found->second : nullptr;
}

std::optional<WireReply> ServiceModel::check_credential(const WireRequest& request) {
  if (!request.header("Authorization")) {
    return std::nullopt;
  }
  const Identity* const identity = identity_of(request);
  if (identity == nullptr || identity->replaced) {
    return error_reply(401, identity == nullptr ? "invalid_token" : "desktop_session_replaced");
  }
  if ((request.header("X-Murel-Signature") || needs_signature(path_of(request))) &&
      !signature_holds(request, *identity)) {
    return error_reply(403, "bad_signature");
  }
  return std::nullopt;
}

bool ServiceModel::signature_holds(const WireRequest& request, const Identity& identity) {
  const auto header = [&](const char* name) { return request.header(name).value_or(""); };
  const std::string body_hash = sha256_hex(bytes_of(request.body));
  const std::string covered =
      fmt::format("{}\n{}\n\n{}\n{}\n{}\n{}", request.method, request.target, body_hash,
                  header("X-Murel-Timestamp"), header("X-Murel-Nonce"),
                  sha256_hex(bytes_of(header("X-Murel-Client-Info"))));
  const int64_t skew =
      parse_integer<int64_t>(header("X-Murel-Timestamp")).value_or(0) - unix_millis() / 1000;
  return header("X-Murel-Signature") ==
             to_hex(hmac_sha256(bytes_of(identity.secret), bytes_of(covered))) &&
         header("X-Murel-Body-SHA256") == body_hash && std::abs(skew) < 300 &&
         nonces_.insert(header("X-Murel-Nonce")).second;
}

void ServiceModel::replace_user_sessions() {
  for (auto& [authorization, identity] : identities_) {
    identity.replaced = !identity.username.empty();
  }
}

std::string ServiceModel::new_id(std::string_view kind) {
  return fmt::format("{}-{}", kind, ++last_id_);
}

std::string ServiceModel::storage_url(const WireRequest& request, std::string_view name) const {
  return fmt::format("http://{}/storage/{}?grant=secret-grant", request.header("Host").value(),
                     name);
}

WireReply ServiceModel::answer(const WireRequest& request) {
  if (!request.target.starts_with(kApiPrefix)) {
    return answer_storage(request);
  }
  Call call{request,
            request.json(),
            path_of(request).substr(kApiPrefix.size()),
            {},
            identity_of(request)};
  call.segments = split(call.path, '/');
  for (const auto area : {&ServiceModel::answer_account, &ServiceModel::answer_profiles,
                          &ServiceModel::answer_basemaps, &ServiceModel::answer_others}) {
    if (std::optional<WireReply> reply = (this->*area)(call)) {
      return std::move(*reply);
    }
  }
  return error_reply(404, "not_found");
}

std::optional<WireReply> ServiceModel::answer_account(const Call& call) {
  const std::string username(call.body["username"].text());
  if (call.is("POST", "/auth/anonymous")) {
    const Identity identity{call.caller != nullptr ? call.caller->id : new_id("anonymous"),
                            new_id("secret-key")};
    const std::string token = new_id("secret-token");
    identities_["Anonymous " + token] = identity;
    return json_reply(Json::object({{"anonymousToken", token},
                                    {"signingSecret", identity.secret},
                                    {"anonymousIdentityId", identity.id},
                                    {"expiresAt", kExpiry}}));
  }
  if (call.is("POST", "/auth/register/username")) {
    passwords_.emplace(username, call.body["password"].text());
  }
  if (call.is("POST", "/auth/*/username")) {
    const bool known =
        passwords_.contains(username) && call.body["password"] == passwords_[username];
    return known ? start_user_session(username, call.body["anonymousToken"])
                 : error_reply(400, "invalid_credentials");
  }
  if (call.caller == nullptr) {
    return std::nullopt;
  }
  const Identity caller = *call.caller;
  if (call.is("GET", "/auth/me")) {
    return json_reply(
        caller.username.empty()
            ? Json::object({{"identityType", "anonymous"}, {"anonymousIdentityId", caller.id}})
            : Json::object({{"identityType", "user"}, {"user", user_record(caller.username)}}));
  }
  if (call.is("POST", "/auth/password/change")) {
    identities_.erase(*call.request.header("Authorization"));
    passwords_[caller.username] = call.body["newPassword"].text();
    return start_user_session(caller.username, nullptr);
  }
  if (call.is("POST", "/auth/logout")) {
    identities_.erase(*call.request.header("Authorization"));
    return WireReply{};
  }
  return std::nullopt;
}

WireReply ServiceModel::start_user_session(const std::string& username,
                                           const Json& anonymous_token) {
  const bool merged = identities_.erase(fmt::format("Anonymous {}", anonymous_token.text())) > 0;
  const Identity identity{new_id("session"), new_id("secret-key"), username};
  const std::string token = new_id("secret-token");
  identities_["Token " + token] = identity;
  const Json merge = Json::object(
      {{"status", merged ? "merged" : "none"}, {"mergedProfiles", merged ? profiles_.size() : 0}});
  return json_reply(Json::object({{"token", token},
                                  {"signingSecret", identity.secret},
                                  {"sessionId", identity.id},
                                  {"expiresAt", kExpiry},
                                  {"user", user_record(username)},
                                  {"mergeStatus", merge}}));
}

std::optional<WireReply> ServiceModel::answer_profiles(const Call& call) {
  const auto keep = [&](const std::string& id, Json profile, uint64_t version) {
    profile.set("id", id);
    profile.set("currentVersion", version);
    return json_reply(profiles_[id] = profile);
  };
  if (call.is("GET", "/profiles")) {
    return single_page(profiles_);
  }
  if (call.is("POST", "/profiles")) {
    return keep(new_id("profile"), call.body, 1);
  }
  const auto found =
      profiles_.find(call.path.starts_with("/profiles/") ? std::string(call.segments[2]) : "");
  if (found == profiles_.end()) {
    return std::nullopt;
  }
  const auto [id, profile] = *found;
  if (call.is("PUT", "/profiles/*")) {
    return call.body["baseVersion"] == profile["currentVersion"]
               ? keep(id, call.body, *profile["currentVersion"].as_u64() + 1)
               : WireReply{.status = 409};
  }
  if (call.is("POST", "/profiles/*/duplicate")) {
    return keep(new_id("profile"), profile, 1);
  }
  if (call.is("DELETE", "/profiles/*")) {
    profiles_.erase(id);
    return WireReply{.status = 204};
  }
  return call.is("GET", "/profiles/*") ? std::optional(json_reply(profile)) : std::nullopt;
}

std::optional<WireReply> ServiceModel::answer_basemaps(const Call& call) {
  if (call.is("GET", "/basemaps")) {
    return single_page(basemaps_);
  }
  if (call.is("POST", "/basemaps/upload-sessions")) {
    const std::string id = new_id("basemap");
    announced_uploads_[id] = call.body;
    return json_reply(
        Json::object({{"uploadSessionId", id},
                      {"upload", Json::object({{"url", storage_url(call.request, id)}})}}));
  }
  if (call.is("POST", "/basemaps/upload-sessions/*/complete")) {
    const std::string id(call.segments[3]);
    const std::string& image = storage["/storage/" + id];
    Json basemap = announced_uploads_[id];
    if (basemap["sha256"] != sha256_hex(bytes_of(image)) ||
        call.body["sha256"] != basemap["sha256"] || basemap["sizeBytes"] != image.size() ||
        call.body["actualSizeBytes"] != image.size()) {
      return error_reply(400, "upload_mismatch");
    }
    basemap.set("id", id);
    basemap.set("status", "ready");
    return json_reply(basemaps_[id] = basemap);
  }
  const std::string id(call.path.starts_with("/basemaps/") ? call.segments[2] : "");
  if (call.is("DELETE", "/basemaps/*")) {
    return json_reply(Json::object({{"deleted", basemaps_.erase(id) > 0}}));
  }
  if (basemaps_.contains(id) && (call.is("POST", "/basemaps/*/download-url") ||
                                 call.is("POST", "/basemaps/*/thumbnail-url"))) {
    return json_reply(Json::object(
        {{"baseMapId", id}, {"url", storage_url(call.request, id)}, {"expiresInSeconds", 60}}));
  }
  return std::nullopt;
}

std::optional<WireReply> ServiceModel::answer_others(const Call& call) {
  if (call.is("POST", "/feedback/logs/upload-sessions")) {
    const std::string key = new_id("logs");
    return json_reply(Json::object(
        {{"objectKey", key}, {"upload", Json::object({{"url", storage_url(call.request, key)}})}}));
  }
  if (call.is("POST", "/feedback/logs")) {
    return storage.contains(fmt::format("/storage/{}", call.body["objectKey"].text()))
               ? json_reply(Json::object({{"id", 41}}))
               : error_reply(400, "upload_missing");
  }
  if (call.is("GET", "/app-update") || call.is("GET", "/client-version") ||
      call.is("GET", "/drivers/rejected-devices")) {
    return json_reply(Json::object());
  }
  return std::nullopt;
}

WireReply ServiceModel::answer_storage(const WireRequest& request) {
  const std::string path = path_of(request);
  if (request.method == "PUT") {
    storage[path] = request.body;
  }
  if (!storage.contains(path)) {
    return {.status = 404, .body = "no such object"};
  }
  return {.body = request.method == "GET" ? storage[path] : ""};
}

}  // namespace murel::test
