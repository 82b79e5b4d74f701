#include <gmock/gmock.h>

#include "tests/support/cloud/app_cloud.h"
#include "tests/support/headless/headless_app.h"

namespace murel::test {
namespace {

using testing::HasSubstr;

class ProfileLibrary : public testing::Test {
 protected:
  // The arguments of a command, in English.
  static Json with(std::initializer_list<Json::Member> members = {}) {
    Json record = Json::object(members);
    record.set("language", "en");
    return Json::object({{"args", record}});
  }

  Installation installation;
  AppCloud cloud{installation};
  HeadlessApp app{installation};
};

TEST_F(ProfileLibrary, AProfileKeepsUnknownKeysThroughItsWholeLife) {
  app.ok("session_ensure", with());
  const Json config = must(Json::parse_verbatim(
      R"({"zeta":{"b":1.0,"a":[{"y":1,"x":2}]},"profileId":null,"name":"Raid","alpha":null,)"
      R"("scenes":[{"guideImages":[],"mappings":[7,{"z":1,"mappingType":"Tap"}],"id":"s"}]})"));
  const std::string kept =
      R"({"schemaVersion":"1.0","name":"Raid","channels":[],"scenes":[{"id":"s","name":"","baseMapIds":[],)"
      R"("mappings":[7,{"mappingType":"Tap","z":1}],"guideImages":[]}],"alpha":null,"zeta":{"a":[{"x":2,"y":1}],"b":1.0}})";
  const std::string sent =
      R"("name":"Raid","channels":[],"configSchemaVersion":"1.0","configData":)" + kept + "}";

  const Json id = app.ok("profile_create", with({{"config", config}}))["id"];
  EXPECT_EQ(cloud.last("POST /profiles").body, "{" + sent);
  const Json fetched = app.ok("profile_get", with({{"profileId", id}}));
  EXPECT_EQ(fetched["configData"].dump(), kept);

  const Json save =
      with({{"profileId", id}, {"baseVersion", 1}, {"config", fetched["configData"]}});
  EXPECT_EQ(app.ok("profile_save", save)["currentVersion"], 2);
  EXPECT_EQ(cloud.last("PUT /profiles/*").body, R"({"baseVersion":1,)" + sent);
  EXPECT_EQ(app.error("profile_save", save)["code"], "version_conflict");

  const Json copy = app.ok("profile_duplicate", with({{"profileId", id}}))["id"];
  EXPECT_EQ(app.ok("profile_delete", with({{"profileId", id}})), nullptr);
  EXPECT_EQ(app.error("profile_get", with({{"profileId", id}}))["status"], 404);
  EXPECT_EQ(
      app.ok("profiles_list", with()).dump(),
      R"([{"id":)" + copy.dump() +
          R"(,"name":"Raid","appName":"","packageName":"","channels":[],"status":"","currentVersion":1,)"
          R"("currentVersionId":null,"configSchemaVersion":"1.0","minClientVersion":null,"createdAt":null,"updatedAt":null}])");
}

TEST_F(ProfileLibrary, BadArgumentsAreRefusedBeforeAnyRequest) {
  for (const auto& [command, record, reason] : std::vector<std::array<const char*, 3>>{
           {"profile_create", R"({"config":[],"language":"en"})", "expected struct ProfileConfig"},
           {"profile_create", R"({"config":{"scenes":[{}]},"language":"en"})",
            "missing field `id`"},
           {"profile_save", R"({"profileId":"p","baseVersion":7.0,"config":{},"language":"en"})",
            "expected u32"},
           {"profile_templates_list", R"({"language":"en","filters":null})",
            "struct ProfileTemplateFilters"},
           {"profile_get", R"({"profileId":"p"})", "missing field `language`"}}) {
    EXPECT_THAT(app.error(command, args(record)).text(), HasSubstr(reason));
  }
  EXPECT_EQ(app.error("profile_share_code_revoke", with({{"code", ".."}}))["code"],
            "network_error");
  EXPECT_TRUE(cloud.requests("POST *").empty());
}

TEST_F(ProfileLibrary, TemplatesAndShareCodesReachTheirOwnEndpointsWhateverIsPasted) {
  const Json all = with({{"profileId", "a/b"},
                         {"slug", "é?"},
                         {"code", "../../auth/logout#"},
                         {"name", ""},
                         {"filters", json(R"({"q":"a b&c","category":"","channel":null})")}});
  const std::string code = "/profiles/share-codes/..%2F..%2Fauth%2Flogout%23";
  const std::string share_code =
      R"({"code":"C","codeGrouped":"","title":"","sourceProfileId":null,"sourceProfileName":"","status":"",)"
      R"("redeemCount":5000000000,"createdAt":null,"updatedAt":null})";
  const std::string summary =
      R"({"slug":"s","title":"","subtitle":"","category":"","locale":"","tags":[],"channels":[],"minClientVersion":null,)"
      R"("coverThumbnailUrl":null,"assetCount":0,"sortOrder":-1,"updatedAt":null)";
  struct Case {
    const char* command;
    std::string request;
    std::string served;
    std::string answered;
  };
  for (
      const Case& expected : std::vector<Case>{
          {"profile_templates_list",
           "GET /profile-templates?pageSize=100&page=1&category=&q=a%20b%26c ",
           R"({"results":[{"slug":"s","sortOrder":-1}]})", "[" + summary + "}]"},
          {"profile_template_get", "GET /profile-templates/%C3%A9%3F ",
           R"({"assets":[{"assetKey":"k"}],"slug":"s","sortOrder":-1,"other":1})",
           summary +
               R"(,"description":"","configSchemaVersion":"","previewConfigData":null,"assets":[{"assetKey":"k",)"
               R"("contentType":"","width":0,"height":0,"thumbnailUrl":null,"originalUrl":null}]})"},
          {"profile_template_import", R"(POST /profile-templates/%C3%A9%3F/import {"name":""})",
           R"({"id":"p"})", R"("updatedAt":null,"configData":null})"},
          {"profile_share_code_create", "POST /profiles/a%2Fb/share-codes {}",
           R"({"code":"C","redeemCount":5000000000})", share_code},
          {"profile_share_codes_list", "GET /profiles/a%2Fb/share-codes ", "[]", "[]"},
          {"profile_share_codes_mine", "GET /profiles/share-codes/mine ", "[" + share_code + "]",
           share_code},
          {"profile_share_code_refresh", "POST " + code + "/refresh ", share_code, share_code},
          {"profile_share_code_revoke", "POST " + code + "/revoke ", "not JSON", "null"},
          {"profile_share_code_redeem", "POST " + code + R"(/redeem {"name":""})", R"({"id":"p"})",
           R"({"id":"p",)"},
          {"profile_share_codes_redeemed", "GET /profiles/share-codes/redeemed ",
           R"([{"code":"C"}])",
           R"([{"code":"C","codeGrouped":"","title":"","status":"","redeemCount":0,"lastRedeemedAt":null}])"}}) {
    SCOPED_TRACE(expected.command);
    const std::string route = expected.request.substr(0, expected.request.find('/')) + "/profile*";
    cloud.on_json(route, expected.served);
    EXPECT_THAT(app.ok(expected.command, all).dump(), HasSubstr(expected.answered));
    const WireRequest sent = cloud.last(route);
    EXPECT_EQ(
        fmt::format("{} {} {}", sent.method, sent.target.substr(kApiPrefix.size()), sent.body),
        expected.request);
  }
}

}  // namespace
}  // namespace murel::test
