#include "app/account/account_commands.h"
#include "app/account/cloud_frame.h"
#include "core/api/auth.h"
#include "core/api/bootstrap.h"

namespace murel {
namespace {

struct EmailCodeArgs {
  std::string email;
  std::string purpose;
  std::string language;

  void describe(Fields& fields) {
    fields.record("EmailCodeArgs");
    fields.required("email", email);
    fields.required("purpose", purpose);
    fields.required("language", language);
  }
};

struct RegisterEmailArgs {
  std::string email;
  std::string code;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::string language;

  void describe(Fields& fields) {
    fields.record("RegisterEmailArgs");
    fields.required("email", email);
    fields.required("code", code);
    fields.add("username", username);
    fields.add("password", password);
    fields.required("language", language);
  }
};

struct LoginUsernameArgs {
  std::string username;
  std::string password;
  std::string language;

  void describe(Fields& fields) {
    fields.record("LoginUsernameArgs");
    fields.required("username", username);
    fields.required("password", password);
    fields.required("language", language);
  }
};

struct LoginEmailArgs {
  std::string email;
  std::string code;
  std::string language;

  void describe(Fields& fields) {
    fields.record("LoginEmailArgs");
    fields.required("email", email);
    fields.required("code", code);
    fields.required("language", language);
  }
};

struct RegisterUsernameArgs : LoginUsernameArgs {
  void describe(Fields& fields) {
    fields.record("RegisterUsernameArgs");
    LoginUsernameArgs::describe(fields);
  }
};

struct BindEmailArgs : LoginEmailArgs {
  void describe(Fields& fields) {
    fields.record("BindEmailArgs");
    LoginEmailArgs::describe(fields);
  }
};

struct PasswordResetRequestArgs {
  std::string email;
  std::string language;

  void describe(Fields& fields) {
    fields.record("PasswordResetRequestArgs");
    fields.required("email", email);
    fields.required("language", language);
  }
};

struct PasswordResetConfirmArgs {
  std::string token;
  std::string new_password;
  std::string language;

  void describe(Fields& fields) {
    fields.record("PasswordResetConfirmArgs");
    fields.required("token", token);
    fields.required("newPassword", new_password);
    fields.required("language", language);
  }
};

struct SetPasswordArgs {
  std::string new_password;
  std::string language;

  void describe(Fields& fields) {
    fields.record("SetPasswordArgs");
    fields.required("newPassword", new_password);
    fields.required("language", language);
  }
};

struct ChangePasswordArgs {
  std::string old_password;
  std::string new_password;
  std::string language;

  void describe(Fields& fields) {
    fields.record("ChangePasswordArgs");
    fields.required("oldPassword", old_password);
    fields.required("newPassword", new_password);
    fields.required("language", language);
  }
};

void register_identity_commands(CommandTable& commands) {
  // A task although it sends nothing: the credential store can keep it waiting.
  commands.add_task("session_current", {"state"}, &api_current_identity);
  add_cloud_command<LanguageArgs>(commands, "session_ensure", [](ApiClient& api, const auto& args) {
    return api_ensure_anonymous(api, args.language);
  });
  add_cloud_command<LanguageArgs>(commands, "session_me", [](ApiClient& api, const auto& args) {
    return api_me(api, args.language);
  });
  add_cloud_command<LanguageArgs>(
      commands, "session_bootstrap",
      [](ApiClient& api, const auto& args) { return api_bootstrap(api, args.language); });
}

void register_sign_in_commands(CommandTable& commands) {
  add_cloud_command<EmailCodeArgs>(
      commands, "auth_send_email_code", [](ApiClient& api, const auto& args) {
        return api_send_email_code(api, args.email, args.purpose, args.language);
      });
  add_cloud_command<RegisterEmailArgs>(
      commands, "auth_register_email", [](ApiClient& api, const auto& args) {
        return api_register_email(api, args.email, args.code, args.username.value_or(""),
                                  args.password.value_or(""), args.language);
      });
  add_cloud_command<RegisterUsernameArgs>(
      commands, "auth_register_username", [](ApiClient& api, const auto& args) {
        return api_register_username(api, args.username, args.password, args.language);
      });
  add_cloud_command<LoginEmailArgs>(
      commands, "auth_login_email", [](ApiClient& api, const auto& args) {
        return api_login_email(api, args.email, args.code, args.language);
      });
  add_cloud_command<LoginUsernameArgs>(
      commands, "auth_login_username", [](ApiClient& api, const auto& args) {
        return api_login_username(api, args.username, args.password, args.language);
      });
  add_cloud_command<BindEmailArgs>(
      commands, "auth_bind_email", [](ApiClient& api, const auto& args) {
        return api_bind_email(api, args.email, args.code, args.language);
      });
  add_cloud_command<LanguageArgs>(commands, "auth_logout", [](ApiClient& api, const auto& args) {
    return api_logout(api, args.language);
  });
}

void register_password_commands(CommandTable& commands) {
  add_cloud_command<PasswordResetRequestArgs>(
      commands, "auth_password_reset_request", [](ApiClient& api, const auto& args) {
        return api_password_reset_request(api, args.email, args.language);
      });
  add_cloud_command<PasswordResetConfirmArgs>(
      commands, "auth_password_reset_confirm", [](ApiClient& api, const auto& args) {
        return api_password_reset_confirm(api, args.token, args.new_password, args.language);
      });
  add_cloud_command<SetPasswordArgs>(
      commands, "auth_set_password", [](ApiClient& api, const auto& args) {
        return api_set_password(api, args.new_password, args.language);
      });
  add_cloud_command<ChangePasswordArgs>(
      commands, "auth_change_password", [](ApiClient& api, const auto& args) {
        return api_change_password(api, args.old_password, args.new_password, args.language);
      });
}

}  // namespace

void register_session_commands(CommandTable& commands) {
  register_identity_commands(commands);
  register_sign_in_commands(commands);
  register_password_commands(commands);
}

}  // namespace murel
