// The endpoints that obtain, renew, read and drop the account's identity.
#pragma once

#include "core/api/api_client.h"

namespace murel {

struct UserInfo {
  int64_t id = 0;
  std::string username;
  // Empty when none is bound.
  std::string email;
  bool has_password = false;

  void describe(Fields& fields);
};

// What the service moved from the anonymous identity into the account.
struct MergeStatus {
  std::string status;
  int64_t merged_profiles = 0;
  int64_t merged_basemaps = 0;
  int64_t merged_mobile_tokens = 0;

  void describe(Fields& fields);
};

struct SessionView {
  IdentityType identity_type = IdentityType::none;
  std::optional<std::string> subject_id{};
  std::optional<UserInfo> user{};
  std::optional<std::string> expires_at{};
  std::optional<MergeStatus> merge_status{};

  void describe(Fields& fields);
};

// As stored, without a request.
SessionView api_current_identity(ApiClient& api);

// Checks a user with the service, and stays with the stored one when it cannot be reached. Without
// a user, renews or creates the anonymous identity.
[[nodiscard]] ApiResult<SessionView> api_ensure_anonymous(ApiClient& api,
                                                          std::string_view language);
[[nodiscard]] ApiResult<SessionView> api_me(ApiClient& api, std::string_view language);
// The user's credential is gone afterwards, also when this fails.
[[nodiscard]] ApiResult<SessionView> api_logout(ApiClient& api, std::string_view language);

[[nodiscard]] ApiResult<SessionView> api_login_email(ApiClient& api, std::string_view email,
                                                     std::string_view code,
                                                     std::string_view language);
[[nodiscard]] ApiResult<SessionView> api_login_username(ApiClient& api, std::string_view username,
                                                        std::string_view password,
                                                        std::string_view language);
// The user name and the password may be empty.
[[nodiscard]] ApiResult<SessionView> api_register_email(ApiClient& api, std::string_view email,
                                                        std::string_view code,
                                                        std::string_view username,
                                                        std::string_view password,
                                                        std::string_view language);
[[nodiscard]] ApiResult<SessionView> api_register_username(ApiClient& api,
                                                           std::string_view username,
                                                           std::string_view password,
                                                           std::string_view language);

[[nodiscard]] ApiResult<> api_send_email_code(ApiClient& api, std::string_view email,
                                              std::string_view purpose, std::string_view language);
[[nodiscard]] ApiResult<> api_password_reset_request(ApiClient& api, std::string_view email,
                                                     std::string_view language);
[[nodiscard]] ApiResult<> api_password_reset_confirm(ApiClient& api, std::string_view token,
                                                     std::string_view new_password,
                                                     std::string_view language);

// These three need a user, and drop that credential when the service refuses it.
[[nodiscard]] ApiResult<SessionView> api_bind_email(ApiClient& api, std::string_view email,
                                                    std::string_view code,
                                                    std::string_view language);
[[nodiscard]] ApiResult<SessionView> api_set_password(ApiClient& api, std::string_view new_password,
                                                      std::string_view language);
[[nodiscard]] ApiResult<SessionView> api_change_password(ApiClient& api,
                                                         std::string_view old_password,
                                                         std::string_view new_password,
                                                         std::string_view language);

}  // namespace murel
