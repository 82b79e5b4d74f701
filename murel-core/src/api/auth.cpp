#include "core/api/auth.h"

#include "api/requests.h"

namespace murel {
namespace {

struct AnonymousResponse {
  Secret secret;

  void describe(Fields& fields) {
    fields.record("AnonymousResponse");
    fields.required("anonymousToken", secret.token);
    fields.required("signingSecret", secret.signing_secret);
    fields.add("anonymousIdentityId", secret.sub_id);
    fields.add("expiresAt", secret.expires_at);
  }
};

struct LoginResponse {
  Secret secret;
  std::optional<std::string> client_type;
  UserInfo user;
  std::optional<MergeStatus> merge_status;

  void describe(Fields& fields) {
    fields.record("LoginResponse");
    fields.required("token", secret.token);
    fields.required("signingSecret", secret.signing_secret);
    fields.add("sessionId", secret.sub_id);
    fields.add("clientType", client_type);
    fields.add("expiresAt", secret.expires_at);
    fields.required("user", user);
    fields.add("mergeStatus", merge_status);
  }
};

struct MeResponse {
  std::string identity_type;
  std::optional<std::string> anonymous_identity_id;
  std::optional<std::string> expires_at;
  std::optional<UserInfo> user;

  void describe(Fields& fields) {
    fields.record("MeResponse");
    fields.required("identityType", identity_type);
    fields.add("anonymousIdentityId", anonymous_identity_id);
    fields.add("expiresAt", expires_at);
    fields.add("user", user);
  }
};

struct EmailCodeResponse {
  std::optional<std::string> code_id;

  void describe(Fields& fields) {
    fields.record("EmailCodeResponse");
    fields.add("codeId", code_id);
  }
};

SessionView view_of(IdentityType kind, const Secret& secret) {
  return {.identity_type = kind, .subject_id = secret.sub_id, .expires_at = secret.expires_at};
}

SessionView view_of(const LoginResponse& login) {
  SessionView view = view_of(IdentityType::user, login.secret);
  view.user = login.user;
  view.merge_status = login.merge_status;
  return view;
}

ApiResult<std::string> post_without_credential(ApiClient& api, std::string path, Json body,
                                               std::string_view language) {
  return api.send(
      {.method = "POST", .path = std::move(path), .body = std::move(body), .language = language});
}

// The endpoints of the account itself drop a user's credential that the service refuses.
ApiResult<std::string> send_or_sign_out(ApiClient& api, const ApiRequest& request) {
  ApiResult<std::string> reply = api.send(request);
  if (!reply && request.credential.kind == IdentityType::user && reply.error().is_auth_failure()) {
    api.session().set_user(std::nullopt);
  }
  return reply;
}

ApiResult<std::string> post_as_user(ApiClient& api, std::string path, std::optional<Json> body,
                                    std::string_view language) {
  ActiveCredential credential = api.active_credential();
  if (credential.kind != IdentityType::user) {
    return api_failure("user_token_required");
  }
  return send_or_sign_out(api, {.method = "POST",
                                .path = std::move(path),
                                .body = std::move(body),
                                .credential = std::move(credential),
                                .language = language});
}

// Renews the identity whose credential is given, with proof of holding it; without one, creates
// one.
ApiResult<SessionView> obtain_anonymous(ApiClient& api, const ActiveCredential& current,
                                        std::string_view language) {
  const ApiResult<AnonymousResponse> reply =
      api.call<AnonymousResponse>({.method = "POST",
                                   .path = "/auth/anonymous",
                                   .body = api.described_body(language),
                                   .credential = current,
                                   .force_signing = current.secret.has_value(),
                                   .language = language});
  MUREL_TRY(reply);
  api.session().set_anonymous(reply->secret);
  return view_of(IdentityType::anonymous, reply->secret);
}

ApiResult<SessionView> api_create_anonymous(ApiClient& api, std::string_view language) {
  return obtain_anonymous(api, {}, language);
}

ApiResult<SessionView> check_user(ApiClient& api, std::string_view language) {
  ApiResult<SessionView> checked = api_me(api, language);
  if (checked) {
    return checked;
  }
  return checked.error().is_auth_failure() ? api_create_anonymous(api, language)
                                           : api_current_identity(api);
}

ApiResult<SessionView> renew_anonymous(ApiClient& api, std::string_view language) {
  const ActiveCredential current{IdentityType::anonymous, api.session().anonymous()};
  if (!current.secret) {
    return api_failure("no_anonymous_session");
  }
  ApiResult<SessionView> renewed = obtain_anonymous(api, current, language);
  if (renewed || !renewed.error().is_auth_failure()) {
    return renewed;
  }
  api.session().set_anonymous(std::nullopt);
  return api_create_anonymous(api, language);
}

// The anonymous token tells the service whose profiles and base maps to merge into the account.
ApiResult<SessionView> api_login_common(ApiClient& api, std::string path, Json::Object proof,
                                        std::string_view language) {
  proof.emplace_back("anonymousToken", api.session().anonymous().value_or(Secret{}).token);
  const ApiResult<LoginResponse> login =
      post_without_credential(api, std::move(path), api.described_body(language, proof), language)
          .and_then(api_decode_reply<LoginResponse>);
  MUREL_TRY(login);
  api.session().sign_in(login->secret);
  return view_of(*login);
}

}  // namespace

void UserInfo::describe(Fields& fields) {
  fields.record("UserInfo");
  fields.required("id", id);
  fields.add("username", username);
  fields.add("email", email);
  fields.add("hasPassword", has_password);
}

void MergeStatus::describe(Fields& fields) {
  fields.record("MergeStatus");
  fields.add("status", status);
  fields.add("mergedProfiles", merged_profiles);
  fields.add("mergedBasemaps", merged_basemaps);
  fields.add("mergedMobileTokens", merged_mobile_tokens);
}

void SessionView::describe(Fields& fields) {
  fields.record("SessionView");
  fields.add("identityType", identity_type);
  fields.add("subjectId", subject_id);
  fields.add("user", user);
  fields.add("expiresAt", expires_at);
  fields.add("mergeStatus", merge_status);
}

SessionView api_current_identity(ApiClient& api) {
  const ActiveCredential credential = api.active_credential();
  return view_of(credential.kind, credential.secret.value_or(Secret{}));
}

ApiResult<SessionView> api_ensure_anonymous(ApiClient& api, std::string_view language) {
  switch (api.active_credential().kind) {
    case IdentityType::user: return check_user(api, language);
    case IdentityType::anonymous: return renew_anonymous(api, language);
    case IdentityType::none: break;
  }
  return api_create_anonymous(api, language);
}

ApiResult<SessionView> api_me(ApiClient& api, std::string_view language) {
  const ActiveCredential credential = api.active_credential();
  if (!credential.secret) {
    return SessionView{};
  }
  const ApiResult<MeResponse> me =
      send_or_sign_out(api, {.path = "/auth/me", .credential = credential, .language = language})
          .and_then(api_decode_reply<MeResponse>);
  MUREL_TRY(me);
  if (me->identity_type == name_of(IdentityType::user)) {
    return SessionView{.identity_type = IdentityType::user, .user = me->user};
  }
  return SessionView{.identity_type = IdentityType::anonymous,
                     .subject_id = me->anonymous_identity_id,
                     .expires_at = me->expires_at};
}

ApiResult<SessionView> api_logout(ApiClient& api, std::string_view language) {
  ignore_error(post_as_user(api, "/auth/logout", std::nullopt, language),
               "signing out must work without the service too");
  api.session().set_user(std::nullopt);
  return api_ensure_anonymous(api, language);
}

ApiResult<SessionView> api_login_email(ApiClient& api, std::string_view email,
                                       std::string_view code, std::string_view language) {
  return api_login_common(api, "/auth/login/email", {{"email", email}, {"code", code}}, language);
}

ApiResult<SessionView> api_login_username(ApiClient& api, std::string_view username,
                                          std::string_view password, std::string_view language) {
  return api_login_common(api, "/auth/login/username",
                          {{"username", username}, {"password", password}}, language);
}

ApiResult<SessionView> api_register_email(ApiClient& api, std::string_view email,
                                          std::string_view code, std::string_view username,
                                          std::string_view password, std::string_view language) {
  return api_login_common(
      api, "/auth/register/email",
      {{"email", email}, {"code", code}, {"username", username}, {"password", password}}, language);
}

ApiResult<SessionView> api_register_username(ApiClient& api, std::string_view username,
                                             std::string_view password, std::string_view language) {
  return api_login_common(api, "/auth/register/username",
                          {{"username", username}, {"password", password}}, language);
}

ApiResult<> api_send_email_code(ApiClient& api, std::string_view email, std::string_view purpose,
                                std::string_view language) {
  const Json body = api.described_body(language, {{"email", email}, {"purpose", purpose}});
  MUREL_TRY(post_without_credential(api, "/auth/email-code/send", body, language)
                .and_then(api_decode_reply<EmailCodeResponse>));
  return {};
}

ApiResult<> api_password_reset_request(ApiClient& api, std::string_view email,
                                       std::string_view language) {
  const Json body = api.described_body(language, {{"email", email}});
  return ignoring_body(
      post_without_credential(api, "/auth/password-reset/request", body, language));
}

ApiResult<> api_password_reset_confirm(ApiClient& api, std::string_view token,
                                       std::string_view new_password, std::string_view language) {
  const Json body = Json::object_in_order({{"token", token}, {"newPassword", new_password}});
  return ignoring_body(
      post_without_credential(api, "/auth/password-reset/confirm", body, language));
}

ApiResult<SessionView> api_bind_email(ApiClient& api, std::string_view email, std::string_view code,
                                      std::string_view language) {
  const Json body = api.described_body(language, {{"email", email}, {"code", code}});
  MUREL_TRY(post_as_user(api, "/auth/bind-email", body, language));
  return api_me(api, language);
}

ApiResult<SessionView> api_set_password(ApiClient& api, std::string_view new_password,
                                        std::string_view language) {
  const Json body = Json::object({{"newPassword", new_password}});
  MUREL_TRY(post_as_user(api, "/auth/password/set", body, language));
  return api_me(api, language);
}

ApiResult<SessionView> api_change_password(ApiClient& api, std::string_view old_password,
                                           std::string_view new_password,
                                           std::string_view language) {
  const Json body =
      Json::object_in_order({{"oldPassword", old_password}, {"newPassword", new_password}});
  ApiResult<LoginResponse> login = post_as_user(api, "/auth/password/change", body, language)
                                       .and_then(api_decode_reply<LoginResponse>);
  MUREL_TRY(login);
  api.session().set_user(login->secret);
  login->merge_status.reset();
  return view_of(*login);
}

}  // namespace murel
