// Share codes: the owner of a profile makes one, and whoever redeems it receives a copy.
#pragma once

#include "core/api/profiles.h"

namespace murel {

struct ShareCode {
  std::string code;
  std::string code_grouped;
  std::string title;
  std::optional<std::string> source_profile_id;
  std::string source_profile_name;
  std::string status;
  uint64_t redeem_count = 0;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;

  void describe(Fields& fields);
};

struct ShareRedemption {
  std::string code;
  std::string code_grouped;
  std::string title;
  std::string status;
  uint32_t redeem_count = 0;
  std::optional<std::string> last_redeemed_at;

  void describe(Fields& fields);
};

[[nodiscard]] ApiResult<ShareCode> api_share_code_create(ApiClient& api,
                                                         std::string_view profile_id,
                                                         std::string_view language);
[[nodiscard]] ApiResult<std::vector<ShareCode>> api_share_codes_list(ApiClient& api,
                                                                     std::string_view profile_id,
                                                                     std::string_view language);
[[nodiscard]] ApiResult<std::vector<ShareCode>> api_share_codes_mine(ApiClient& api,
                                                                     std::string_view language);
[[nodiscard]] ApiResult<ShareCode> api_share_code_refresh(ApiClient& api, std::string_view code,
                                                          std::string_view language);
[[nodiscard]] ApiResult<> api_share_code_revoke(ApiClient& api, std::string_view code,
                                                std::string_view language);
// `name` is that of the new profile.
[[nodiscard]] ApiResult<ProfileDetail> api_share_code_redeem(ApiClient& api, std::string_view code,
                                                             std::string_view name,
                                                             std::string_view language);
[[nodiscard]] ApiResult<std::vector<ShareRedemption>> api_share_codes_redeemed(
    ApiClient& api, std::string_view language);

}  // namespace murel
