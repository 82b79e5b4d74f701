#include "core/api/session_store.h"

#include "base/log.h"
#include "pal/credential_store.h"

namespace murel {
namespace {

constexpr Logger kLog{"murel_core::api::session"};

bool warn_if_unreachable(const std::string& account, const CredentialError& error) {
  if (error.kind != CredentialError::Kind::unreachable) {
    return false;
  }
  kLog.warn("keyring entry {} unavailable: {}", account, error.text);
  return true;
}

}  // namespace

std::optional<std::string> CredentialSessionStore::get(const std::string& account) {
  CredentialResult<std::optional<std::string>> stored = read_credential({service_, account});
  if (stored) {
    return std::move(*stored);
  }
  if (!warn_if_unreachable(account, stored.error())) {
    kLog.warn("keyring get {} failed: {}", account, stored.error().text);
  }
  const std::lock_guard lock(mutex_);
  const auto kept = fallback_.find(account);
  return kept != fallback_.end() ? std::optional(kept->second) : std::nullopt;
}

void CredentialSessionStore::set(const std::string& account, const std::string& value) {
  if (const CredentialResult<> written = write_credential({service_, account}, value); !written) {
    warn_if_unreachable(account, written.error());
    const std::lock_guard lock(mutex_);
    fallback_[account] = value;
  }
}

void CredentialSessionStore::remove(const std::string& account) {
  if (const CredentialResult<> deleted = delete_credential({service_, account}); !deleted) {
    warn_if_unreachable(account, deleted.error());
  }
  const std::lock_guard lock(mutex_);
  fallback_.erase(account);
}

}  // namespace murel
