#include <gmock/gmock.h>

#include "core/api/auth.h"
#include "core/api/basemaps.h"
#include "core/api/client_version.h"
#include "core/api/profile_templates.h"
#include "core/api/profiles.h"
#include "core/api/rejected_list.h"
#include "core/api/transfers.h"

namespace murel::test {
namespace {

using Reader = std::string (*)(std::string_view text);

// What a reply reads as, written out again; or its error.
template <class Record>
std::string read_back(std::string_view text) {
  const Result<Record> read = from_json_text<Record>(text);
  return read ? to_json(*read).dump() : "error: " + read.error();
}

struct RecordCase {
  Reader read;
  std::string_view reply;
  // An error in full, or a part of what was read.
  std::string_view expected;
};

void expect_each(std::initializer_list<RecordCase> cases) {
  for (const auto& [read, reply, expected] : cases) {
    const std::string outcome = read(reply);
    if (expected.starts_with("error: ")) {
      EXPECT_EQ(outcome, expected) << reply;
    } else {
      EXPECT_THAT(outcome, testing::HasSubstr(expected)) << reply;
    }
  }
}

TEST(CloudRecords, ProfilesKeepWhatTheyDoNotKnowAndRefuseWhatIsIllFormed) {
  expect_each({
      {read_back<ProfileSummary>, R"({"id":"a","currentVersion":null})",
       R"("status":"","currentVersion":null,)"},
      {read_back<ProfileSummary>, "{}", "error: missing field `id`"},
      {read_back<ProfileSummary>, R"({"id":"a","currentVersion":3.0})",
       "error: invalid type: floating point `3.0`, expected u32"},
      {read_back<ProfileSummary>, R"({"id":"a","currentVersion":"3"})",
       R"(error: invalid type: string "3", expected u32)"},
      {read_back<ProfileSummary>, R"({"id":"a","currentVersion":4294967296})",
       "error: invalid value: integer `4294967296`, expected u32"},
      {read_back<ProfileSummary>, R"({"id":"a","channels":"x"})",
       R"(error: invalid type: string "x", expected a sequence)"},
      {read_back<ProfileSummary>, R"({"id":"a"} x)",
       "error: trailing characters at line 1 column 12"},
      {read_back<ProfileDetail>, R"({"configData":{},"unknown":[1],"id":"a"})",
       R"("updatedAt":null,"configData":{"schemaVersion":"1.0","name":"","channels":[],)"
       R"("scenes":[]}})"},
      {read_back<ProfileDetail>, R"({"configData":{},"configData":null,"id":"a"})",
       "error: duplicate field `configData`"},
      {read_back<ProfileDetail>, R"({"id":"a","id":"b"})", "error: duplicate field `id`"},
      {read_back<ProfileDetail>, "[]",
       "error: invalid type: sequence, expected struct ProfileDetail"},
      {read_back<ProfileDetail>, R"({"id":"a","configData":{"scenes":[{}]}})",
       "error: missing field `id`"},
      {read_back<ProfileConfig>, R"({"schemaVersion":null})",
       "error: invalid type: null, expected a string"},
      {read_back<ProfileConfig>, R"({"x":{"b":1,"a":2},"name":"n","x":{"d":1,"c":2},"w":null})",
       R"({"schemaVersion":"1.0","name":"n","channels":[],"scenes":[],"w":null,)"
       R"("x":{"c":2,"d":1}})"},
      {read_back<ProfileConfig>,
       R"({"scenes":[{"q":{"b":1,"a":2},"id":"s",)"
       R"("mappings":[1,"t",{"z":[{"y":1,"x":2}],"a":0}]}]})",
       R"("scenes":[{"id":"s","name":"","baseMapIds":[],)"
       R"("mappings":[1,"t",{"a":0,"z":[{"x":2,"y":1}]}],"q":{"a":2,"b":1}}])"},
      {read_back<ProfileScene>, "3", "error: invalid type: integer `3`, expected struct Scene"},
      {read_back<DeleteResult>, R"({"deleted":true,"referenceCount":2,"x":1})",
       R"({"deleted":true,"referenceCount":2})"},
      {read_back<DeleteResult>, R"({"referenceCount":-1})",
       "error: invalid value: integer `-1`, expected u32"},
  });
}

TEST(CloudRecords, TemplatesReadTheirSummaryBesideTheirOwnKeys) {
  expect_each({
      {read_back<ProfileTemplateDetail>,
       R"({"assets":[{"assetKey":"k","width":4294967295}],"k":2,"slug":"s",)"
       R"("previewConfigData":{"k":1}})",
       R"("previewConfigData":{"schemaVersion":"1.0","name":"","channels":[],"scenes":[],"k":1},)"
       R"("assets":[{"assetKey":"k","contentType":"","width":4294967295,"height":0,)"
       R"("thumbnailUrl":null,"originalUrl":null}]})"},
      {read_back<ProfileTemplateDetail>, R"({"assets":null,"slug":"s"})",
       "error: invalid type: null, expected a sequence"},
      {read_back<ProfileTemplateDetail>, R"({"assets":[]})", "error: missing field `slug`"},
      {read_back<ProfileTemplateDetail>, R"({"slug":"s","assets":[{}]})",
       "error: missing field `assetKey`"},
      {read_back<ProfileTemplateDetail>, R"({"slug":"s","sortOrder":-2147483649})",
       "error: invalid value: integer `-2147483649`, expected i32"},
      {read_back<ProfileTemplateAsset>, R"({"assetKey":"k","contentType":null})",
       "error: invalid type: null, expected a string"},
  });
}

TEST(CloudRecords, BaseMapsAndUploadsHoldTheirSizesInTheirOwnWidths) {
  expect_each({
      {read_back<BaseMap>, R"({"id":"a","sizeBytes":5000000000,"thumbnailUrl":null})",
       R"("sizeBytes":5000000000,"width":0,)"},
      {read_back<BaseMap>, R"({"id":"a","width":5000000000})",
       "error: invalid value: integer `5000000000`, expected u32"},
      {read_back<BaseMap>, R"({"id":"a","sizeBytes":-1})",
       "error: invalid value: integer `-1`, expected u64"},
      {read_back<BaseMap>, R"({"id":"a","status":null})",
       "error: invalid type: null, expected a string"},
      {read_back<BaseMapDetail>, R"({"width":10,"downloadUrl":"u","id":"a"})",
       R"("width":10,"height":0,)"},
      {read_back<BaseMapDetail>, R"({"downloadUrl":"u"})", "error: missing field `id`"},
      {read_back<BaseMapDetail>, R"({"id":"a","downloadUrl":"u","downloadUrl":null})",
       "error: duplicate field `downloadUrl`"},
      {read_back<UploadDescriptor>, R"({"url":"u","headers":{"x-b":"1","x-a":"2","x-b":"3"}})",
       R"({"method":"PUT","url":"u","headers":{"x-a":"2","x-b":"3"}})"},
      {read_back<UploadDescriptor>, R"({"url":"u","headers":{"x":null}})",
       "error: invalid type: null, expected a string"},
      {read_back<UploadDescriptor>, R"({"url":"u","headers":[]})",
       "error: invalid type: sequence, expected a map"},
  });
}

TEST(CloudRecords, AccountsDevicesAndVersionsTakeOnlyTheirOwnKinds) {
  expect_each({
      {read_back<UserInfo>, R"({"id":1})",
       R"({"id":1,"username":"","email":"","hasPassword":false})"},
      {read_back<UserInfo>, R"({"id":"1"})", R"(error: invalid type: string "1", expected i64)"},
      {read_back<UserInfo>, R"({"id":9223372036854775808})",
       "error: invalid value: integer `9223372036854775808`, expected i64"},
      {read_back<UserInfo>, R"({"id":1,"hasPassword":1})",
       "error: invalid type: integer `1`, expected a boolean"},
      {read_back<UserInfo>, "null", "error: invalid type: null, expected struct UserInfo"},
      {read_back<MergeStatus>, R"({"mergedProfiles":-1})",
       R"("mergedProfiles":-1,"mergedBasemaps":0)"},
      {read_back<RejectedListWire>, R"({"unchanged":true})",
       R"({"revision":"","updatedAt":"","entries":[],"unchanged":true})"},
      {read_back<RejectedListWire>,
       R"({"entries":[{"vid":"1","pid":"2","reason":"r","label":null},)"
       R"({"vid":"1","pid":"2","reason":"r"}]})",
       R"("entries":[{"vid":"1","pid":"2","reason":"r"},{"vid":"1","pid":"2","reason":"r"}])"},
      {read_back<RejectedListWire>, R"({"entries":[{"vid":"1","pid":"2"}]})",
       "error: missing field `reason`"},
      {read_back<RejectedListWire>, R"({"entries":[{"vid":1,"pid":"2","reason":"r"}]})",
       "error: invalid type: integer `1`, expected a string"},
      {read_back<ClientVersionResponse>, R"({"version":null})", R"({"version":null})"},
      {read_back<ClientVersionResponse>, R"({"version":{}})", "error: missing field `versionName`"},
      {read_back<ClientVersionResponse>, R"({"version":{"versionName":"1","url":"u","size":1024}})",
       "error: invalid type: integer `1024`, expected a string"},
  });
}

}  // namespace
}  // namespace murel::test
