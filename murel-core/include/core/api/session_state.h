// The account's credentials, in memory and in the store. Any thread may call it. One lock covers
// each write to the store together with its change in memory, so the two never disagree.
#pragma once

#include <memory>
#include <mutex>

#include "base/json_record.h"
#include "core/api/session_store.h"

namespace murel {

struct Secret {
  std::string token;
  std::string signing_secret;
  std::optional<std::string> sub_id{};
  // As the service wrote it; never parsed.
  std::optional<std::string> expires_at{};

  void describe(Fields& fields);
};

enum class IdentityType { none, anonymous, user };
constexpr auto enum_names(IdentityType) { return names("none", "anonymous", "user"); }

// A copy: an exchange goes on with the credential that it took.
struct ActiveCredential {
  IdentityType kind = IdentityType::none;
  std::optional<Secret> secret{};
};

// The store is read on first use, not at start-up, which a locked key ring would hold up.
class SessionState {
 public:
  explicit SessionState(std::unique_ptr<SessionStore> store) : store_(std::move(store)) {}

  std::string install_id();
  // The user's, else the anonymous one, else none.
  ActiveCredential active_credential();
  std::optional<Secret> anonymous();

  // None deletes the credential.
  void set_anonymous(std::optional<Secret> secret);
  void set_user(std::optional<Secret> secret);
  // The service has merged the anonymous identity into the account, so that one goes.
  void sign_in(Secret user);

 private:
  std::unique_lock<std::mutex> lock_loaded();
  std::optional<Secret> load(const std::string& account);
  void save(const std::string& account, const std::optional<Secret>& secret);

  const std::unique_ptr<SessionStore> store_;
  std::mutex mutex_;
  // Empty until loaded.
  std::string install_id_;
  std::optional<Secret> anonymous_;
  std::optional<Secret> user_;
};

}  // namespace murel
