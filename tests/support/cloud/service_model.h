// What the simulated cloud service knows and decides: identities, profiles, base maps, log bundles
// and object storage. It checks every token and signature for itself. One thread at a time.
#pragma once

#include <map>
#include <set>

#include "tests/support/cloud/http_peer.h"

namespace murel::test {

inline constexpr std::string_view kApiPrefix = "/api/v1";

WireReply json_reply(const Json& body, int status = 200);
// In the service's error envelope.
WireReply error_reply(int status, std::string_view code);

class ServiceModel {
 public:
  // The refusal of a request whose token is unknown, or whose signature is wrong, used before or
  // missing where one is due. A request without a credential passes.
  std::optional<WireReply> check_credential(const WireRequest& request);
  WireReply answer(const WireRequest& request);

  // As a sign-in on another desktop would.
  void replace_user_sessions();

  // What object storage holds, by path ("/storage/…").
  std::map<std::string, std::string> storage;

 private:
  struct Identity {
    std::string id;
    std::string secret;
    // Empty for an anonymous identity.
    std::string username{};
    bool replaced = false;
  };
  struct Call {
    const WireRequest& request;
    Json body;
    // Below the API's prefix.
    std::string path;
    std::vector<std::string_view> segments;
    Identity* caller;

    bool is(std::string_view method, std::string_view pattern) const;
  };

  Identity* identity_of(const WireRequest& request);
  bool signature_holds(const WireRequest& request, const Identity& identity);
  std::string new_id(std::string_view kind);
  std::string storage_url(const WireRequest& request, std::string_view name) const;

  std::optional<WireReply> answer_account(const Call& call);
  WireReply start_user_session(const std::string& username, const Json& anonymous_token);
  std::optional<WireReply> answer_profiles(const Call& call);
  std::optional<WireReply> answer_basemaps(const Call& call);
  std::optional<WireReply> answer_others(const Call& call);
  WireReply answer_storage(const WireRequest& request);

  int last_id_ = 0;
  // By the value of the Authorization header.
  std::map<std::string, Identity> identities_;
  std::map<std::string, std::string> passwords_;
  std::set<std::string> nonces_;
  std::map<std::string, Json> profiles_;
  std::map<std::string, Json> announced_uploads_;
  std::map<std::string, Json> basemaps_;
};

}  // namespace murel::test
