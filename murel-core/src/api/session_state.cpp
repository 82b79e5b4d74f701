#include "core/api/session_state.h"

#include "base/crypto.h"

namespace murel {
namespace {

constexpr const char* kAnonymousAccount = "anonymous";
constexpr const char* kUserAccount = "user";
constexpr const char* kInstallIdAccount = "install_id";

}  // namespace

void Secret::describe(Fields& fields) {
  fields.required("token", token);
  fields.required("signing_secret", signing_secret);
  fields.add("sub_id", sub_id);
  fields.add("expires_at", expires_at);
}

std::string SessionState::install_id() {
  const auto lock = lock_loaded();
  return install_id_;
}

ActiveCredential SessionState::active_credential() {
  const auto lock = lock_loaded();
  if (user_) {
    return {IdentityType::user, user_};
  }
  return {anonymous_ ? IdentityType::anonymous : IdentityType::none, anonymous_};
}

std::optional<Secret> SessionState::anonymous() {
  const auto lock = lock_loaded();
  return anonymous_;
}

void SessionState::set_anonymous(std::optional<Secret> secret) {
  const auto lock = lock_loaded();
  save(kAnonymousAccount, secret);
  anonymous_ = std::move(secret);
}

void SessionState::set_user(std::optional<Secret> secret) {
  const auto lock = lock_loaded();
  save(kUserAccount, secret);
  user_ = std::move(secret);
}

void SessionState::sign_in(Secret user) {
  const auto lock = lock_loaded();
  save(kUserAccount, user);
  save(kAnonymousAccount, std::nullopt);
  user_ = std::move(user);
  anonymous_.reset();
}

std::unique_lock<std::mutex> SessionState::lock_loaded() {
  std::unique_lock lock(mutex_);
  if (install_id_.empty()) {
    anonymous_ = load(kAnonymousAccount);
    user_ = load(kUserAccount);
    install_id_ = store_->get(kInstallIdAccount).value_or("");
  }
  if (install_id_.empty()) {
    install_id_ = random_uuid();
    store_->set(kInstallIdAccount, install_id_);
  }
  return lock;
}

// An unreadable entry counts as none, and stays until an identity takes its place.
std::optional<Secret> SessionState::load(const std::string& account) {
  Result<Secret> secret = from_json_text<Secret>(store_->get(account).value_or(""));
  return secret ? std::optional(std::move(*secret)) : std::nullopt;
}

void SessionState::save(const std::string& account, const std::optional<Secret>& secret) {
  if (secret) {
    store_->set(account, to_json(*secret).dump());
  } else {
    store_->remove(account);
  }
}

}  // namespace murel
