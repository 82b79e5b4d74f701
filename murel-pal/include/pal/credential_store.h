// The system's store for secrets: the Credential Manager on Windows, the Secret Service on Linux.
// Any thread may call these; a call can wait for the user to unlock the store.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace murel {

struct CredentialName {
  std::string service;
  std::string account;
};

struct CredentialError {
  enum class Kind { unreachable, refused };

  Kind kind = Kind::refused;
  std::string text{};
};

template <class T = void>
using CredentialResult = Result<T, CredentialError>;

// None when the store has no such entry.
[[nodiscard]] CredentialResult<std::optional<std::string>> read_credential(
    const CredentialName& name);
[[nodiscard]] CredentialResult<> write_credential(const CredentialName& name,
                                                  const std::string& value);
// An entry that does not exist is no error.
[[nodiscard]] CredentialResult<> delete_credential(const CredentialName& name);

}  // namespace murel
