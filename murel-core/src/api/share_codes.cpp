#include "core/api/share_codes.h"

#include "api/requests.h"

namespace murel {

void ShareCode::describe(Fields& fields) {
  fields.record("ShareCode");
  fields.required("code", code);
  fields.add("codeGrouped", code_grouped);
  fields.add("title", title);
  fields.add("sourceProfileId", source_profile_id);
  fields.add("sourceProfileName", source_profile_name);
  fields.add("status", status);
  fields.add("redeemCount", redeem_count);
  fields.add("createdAt", created_at);
  fields.add("updatedAt", updated_at);
}

void ShareRedemption::describe(Fields& fields) {
  fields.record("ShareRedemption");
  fields.required("code", code);
  fields.add("codeGrouped", code_grouped);
  fields.add("title", title);
  fields.add("status", status);
  fields.add("redeemCount", redeem_count);
  fields.add("lastRedeemedAt", last_redeemed_at);
}

ApiResult<ShareCode> api_share_code_create(ApiClient& api, std::string_view profile_id,
                                           std::string_view language) {
  return AccountRequests(api, language)
      .call<ShareCode>("POST", path_with("/profiles/{}/share-codes", profile_id), Json::object());
}

ApiResult<std::vector<ShareCode>> api_share_codes_list(ApiClient& api, std::string_view profile_id,
                                                       std::string_view language) {
  return AccountRequests(api, language)
      .call<std::vector<ShareCode>>("GET", path_with("/profiles/{}/share-codes", profile_id));
}

ApiResult<std::vector<ShareCode>> api_share_codes_mine(ApiClient& api, std::string_view language) {
  return AccountRequests(api, language)
      .call<std::vector<ShareCode>>("GET", "/profiles/share-codes/mine");
}

ApiResult<ShareCode> api_share_code_refresh(ApiClient& api, std::string_view code,
                                            std::string_view language) {
  return AccountRequests(api, language)
      .call<ShareCode>("POST", path_with("/profiles/share-codes/{}/refresh", code));
}

ApiResult<> api_share_code_revoke(ApiClient& api, std::string_view code,
                                  std::string_view language) {
  return ignoring_body(AccountRequests(api, language)
                           .send("POST", path_with("/profiles/share-codes/{}/revoke", code)));
}

ApiResult<ProfileDetail> api_share_code_redeem(ApiClient& api, std::string_view code,
                                               std::string_view name, std::string_view language) {
  return AccountRequests(api, language)
      .call<ProfileDetail>("POST", path_with("/profiles/share-codes/{}/redeem", code),
                           Json::object({{"name", name}}));
}

ApiResult<std::vector<ShareRedemption>> api_share_codes_redeemed(ApiClient& api,
                                                                 std::string_view language) {
  return AccountRequests(api, language)
      .call<std::vector<ShareRedemption>>("GET", "/profiles/share-codes/redeemed");
}

}  // namespace murel
