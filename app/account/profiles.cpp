#include "app/account/account_commands.h"
#include "app/account/cloud_frame.h"
#include "core/api/profile_templates.h"
#include "core/api/share_codes.h"

namespace murel {
namespace {

struct ListArgs : LanguageArgs {
  void describe(Fields& fields) {
    fields.record("ListArgs");
    LanguageArgs::describe(fields);
  }
};

struct GetArgs {
  std::string profile_id;
  std::string language;

  void describe(Fields& fields) {
    fields.record("GetArgs");
    fields.required("profileId", profile_id);
    fields.required("language", language);
  }
};

struct CreateArgs {
  ProfileConfig config;
  std::string language;

  void describe(Fields& fields) {
    fields.record("CreateArgs");
    fields.required("config", config);
    fields.required("language", language);
  }
};

struct SaveArgs {
  std::string profile_id;
  uint32_t base_version = 0;
  ProfileConfig config;
  std::string language;

  void describe(Fields& fields) {
    fields.record("SaveArgs");
    fields.required("profileId", profile_id);
    fields.required("baseVersion", base_version);
    fields.required("config", config);
    fields.required("language", language);
  }
};

struct TemplateListArgs {
  std::string language;
  ProfileTemplateFilters filters;

  void describe(Fields& fields) {
    fields.record("TemplateListArgs");
    fields.required("language", language);
    fields.add("filters", filters);
  }
};

struct TemplateGetArgs {
  std::string slug;
  std::string language;

  void describe(Fields& fields) {
    fields.record("TemplateGetArgs");
    fields.required("slug", slug);
    fields.required("language", language);
  }
};

struct TemplateImportArgs {
  std::string slug;
  std::string name;
  std::string language;

  void describe(Fields& fields) {
    fields.record("TemplateImportArgs");
    fields.required("slug", slug);
    fields.required("name", name);
    fields.required("language", language);
  }
};

struct ShareCodeArgs {
  std::string code;
  std::string language;

  void describe(Fields& fields) {
    fields.record("ShareCodeArgs");
    fields.required("code", code);
    fields.required("language", language);
  }
};

struct ShareCodeRedeemArgs {
  std::string code;
  std::string name;
  std::string language;

  void describe(Fields& fields) {
    fields.record("ShareCodeRedeemArgs");
    fields.required("code", code);
    fields.required("name", name);
    fields.required("language", language);
  }
};

void register_library_commands(CommandTable& commands) {
  add_cloud_command<ListArgs>(commands, "profiles_list", [](ApiClient& api, const auto& args) {
    return api_profiles_list(api, args.language);
  });
  add_cloud_command<GetArgs>(commands, "profile_get", [](ApiClient& api, const auto& args) {
    return api_profile_get(api, args.profile_id, args.language);
  });
  add_cloud_command<CreateArgs>(commands, "profile_create", [](ApiClient& api, const auto& args) {
    return api_profile_create(api, args.config, args.language);
  });
  add_cloud_command<SaveArgs>(commands, "profile_save", [](ApiClient& api, const auto& args) {
    return api_profile_update(api, args.profile_id, args.base_version, args.config, args.language);
  });
  add_cloud_command<GetArgs>(commands, "profile_duplicate", [](ApiClient& api, const auto& args) {
    return api_profile_duplicate(api, args.profile_id, args.language);
  });
  add_cloud_command<GetArgs>(commands, "profile_delete", [](ApiClient& api, const auto& args) {
    return api_profile_delete(api, args.profile_id, args.language);
  });
}

void register_template_commands(CommandTable& commands) {
  add_cloud_command<TemplateListArgs>(
      commands, "profile_templates_list", [](ApiClient& api, const auto& args) {
        return api_profile_templates_list(api, args.filters, args.language);
      });
  add_cloud_command<TemplateGetArgs>(
      commands, "profile_template_get", [](ApiClient& api, const auto& args) {
        return api_profile_template_get(api, args.slug, args.language);
      });
  add_cloud_command<TemplateImportArgs>(
      commands, "profile_template_import", [](ApiClient& api, const auto& args) {
        return api_profile_template_import(api, args.slug, args.name, args.language);
      });
}

void register_share_code_commands(CommandTable& commands) {
  add_cloud_command<GetArgs>(commands, "profile_share_code_create",
                             [](ApiClient& api, const auto& args) {
                               return api_share_code_create(api, args.profile_id, args.language);
                             });
  add_cloud_command<GetArgs>(commands, "profile_share_codes_list",
                             [](ApiClient& api, const auto& args) {
                               return api_share_codes_list(api, args.profile_id, args.language);
                             });
  add_cloud_command<ListArgs>(
      commands, "profile_share_codes_mine",
      [](ApiClient& api, const auto& args) { return api_share_codes_mine(api, args.language); });
  add_cloud_command<ShareCodeArgs>(commands, "profile_share_code_refresh",
                                   [](ApiClient& api, const auto& args) {
                                     return api_share_code_refresh(api, args.code, args.language);
                                   });
  add_cloud_command<ShareCodeArgs>(commands, "profile_share_code_revoke",
                                   [](ApiClient& api, const auto& args) {
                                     return api_share_code_revoke(api, args.code, args.language);
                                   });
  add_cloud_command<ShareCodeRedeemArgs>(
      commands, "profile_share_code_redeem", [](ApiClient& api, const auto& args) {
        return api_share_code_redeem(api, args.code, args.name, args.language);
      });
  add_cloud_command<ListArgs>(commands, "profile_share_codes_redeemed",
                              [](ApiClient& api, const auto& args) {
                                return api_share_codes_redeemed(api, args.language);
                              });
}

}  // namespace

void register_profile_commands(CommandTable& commands) {
  register_library_commands(commands);
  register_template_commands(commands);
  register_share_code_commands(commands);
}

}  // namespace murel
