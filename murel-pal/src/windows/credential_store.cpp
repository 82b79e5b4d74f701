#include "pal/credential_store.h"

#include <windows.h>
// Needs windows.h first.
#include <wincred.h>

#include <cstring>

#include "base/os_error.h"
#include "base/scope_exit.h"
#include "base/text.h"

namespace murel {
namespace {

// Earlier installations wrote their entries under this name.
std::wstring target_of(const CredentialName& name) {
  return to_wide(name.account + '.' + name.service);
}

auto refusal(OsError error) { return fail(CredentialError{.text = error.text()}); }

}  // namespace

CredentialResult<std::optional<std::string>> read_credential(const CredentialName& name) {
  const std::wstring target = target_of(name);
  CREDENTIALW* entry = nullptr;
  if (CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &entry) == FALSE) {
    const OsError error = OsError::last();
    if (error.code == ERROR_NOT_FOUND) {
      return std::nullopt;
    }
    return refusal(error);
  }
  const ScopeExit release([entry] { CredFree(entry); });
  // The blob need not be aligned for wide characters.
  std::wstring value(entry->CredentialBlobSize / sizeof(wchar_t), L'\0');
  if (!value.empty()) {
    std::memcpy(value.data(), entry->CredentialBlob, value.size() * sizeof(wchar_t));
  }
  return from_wide(value);
}

CredentialResult<> write_credential(const CredentialName& name, const std::string& value) {
  std::wstring target = target_of(name);
  std::wstring user = to_wide(name.account);
  std::wstring secret = to_wide(value);
  CREDENTIALW entry{};
  entry.Type = CRED_TYPE_GENERIC;
  entry.TargetName = target.data();
  entry.UserName = user.data();
  entry.CredentialBlob = reinterpret_cast<BYTE*>(secret.data());
  entry.CredentialBlobSize = static_cast<DWORD>(secret.size() * sizeof(wchar_t));
  entry.Persist = CRED_PERSIST_ENTERPRISE;
  if (CredWriteW(&entry, 0) == FALSE) {
    return refusal(OsError::last());
  }
  return {};
}

CredentialResult<> delete_credential(const CredentialName& name) {
  const std::wstring target = target_of(name);
  if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) == FALSE) {
    if (const OsError error = OsError::last(); error.code != ERROR_NOT_FOUND) {
      return refusal(error);
    }
  }
  return {};
}

}  // namespace murel
