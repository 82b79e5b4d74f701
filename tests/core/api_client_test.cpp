#include <gmock/gmock.h>

#include "base/crypto.h"
#include "core/api/auth.h"
#include "core/api/basemaps.h"
#include "core/api/bootstrap.h"
#include "core/api/client_version.h"
#include "core/api/feedback_logs.h"
#include "core/api/profiles.h"
#include "core/api/rejected_list.h"
#include "core/api/transfers.h"
#include "core/zip_archive.h"
#include "tests/support/basics/captured_log.h"
#include "tests/support/cloud/fake_cloud.h"
#include "tests/support/cloud/pictures.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Key;

using Entries = std::map<std::string, std::string>;

class MemoryStore final : public SessionStore {
 public:
  explicit MemoryStore(Entries& entries) : entries_(entries) {}

  std::optional<std::string> get(const std::string& account) override {
    return entries_.contains(account) ? std::optional(entries_[account]) : std::nullopt;
  }
  void set(const std::string& account, const std::string& value) override {
    entries_[account] = value;
  }
  void remove(const std::string& account) override { entries_.erase(account); }

 private:
  Entries& entries_;
};

// A gzip stream of `size` zero bytes, made of the deflated data of a ZIP entry, which is the same.
std::string gzip_of_zeros(size_t size) {
  const Bytes zip = must(write_zip({{"z", std::string(size, '\0')}}));
  const size_t directory = text_of(zip).rfind("PK\1\2");
  const auto compressed_size = read_le<uint32_t>(zip, directory + 20);
  const size_t data = 30 + read_le<uint16_t>(zip, 26) + read_le<uint16_t>(zip, 28);
  Bytes gzip = from_hex("1f8b0800000000000003").value();
  append(gzip, ByteView(zip).subspan(data, compressed_size));
  append_le(gzip, read_le<uint32_t>(zip, directory + 16));
  append_le(gzip, static_cast<uint32_t>(size));
  return std::string(text_of(gzip));
}

class CloudClient : public testing::Test {
 protected:
  void sign_in() { must(api_register_username(api, "ada", "password", "en")); }
  IdentityType identity() { return api_current_identity(api).identity_type; }

  FakeCloud cloud;
  Entries stored;
  ApiClient api{{.base_url = cloud.base_url()}, std::make_unique<MemoryStore>(stored)};
};

TEST_F(CloudClient, EachBadReplyBecomesItsError) {
  const std::string almost(199, 'x');
  for (const auto& [reply, error] : std::vector<std::pair<WireReply, ApiError>>{
           {{400, R"({"error":{"code":"own","traceId":"t","details":{"b":1,"a":2}}})"},
            {"own", 400, "t", "", json(R"({"a":2,"b":1})")}},
           {{500, R"({"error":{"code":"own","message":"m","details":null}})"},
            {"own", 500, {}, "m"}},
           {{403, R"({"error":{}})"}, {"permission_denied", 403, {}, R"({"error":{}})"}},
           {{418, almost + "x"}, {"bad_request", 418, {}, almost + "x"}},
           {{429, almost + "é"}, {"rate_limited", 429, {}, almost + "…"}},
           {{503, "half", {}, WireReply::Ending::cut_short}, {"server_error", 503, {}, ""}},
           {{302, "\xFF"}, {"bad_request", 302, {}, "\uFFFD"}},
           {{200, R"({"id":"a","id":"b"})"}, {"invalid_response", {}, {}, "duplicate field `id`"}},
           {{200, R"("a token, expected to stay secret")"},
            {"invalid_response", {}, {}, "invalid type: string, expected struct ProfileDetail"}},
           {{200, std::string(kMaxReplySize + 1, ' ')},
            {"invalid_response", {}, {}, "read body: the body is longer than 10485760 bytes"}}}) {
    cloud.on("GET /profiles/p", reply);
    EXPECT_EQ(to_json(error_of(api_profile_get(api, "p", "en"))).dump(), to_json(error).dump());
  }
  EXPECT_EQ(error_of(api.send({.path = "/", .force_signing = true})).code,
            "missing_signing_secret");
}

TEST_F(CloudClient, SendsItsHeadersInOrder) {
  must(api_ensure_anonymous(api, ""));
  must(api_ensure_anonymous(api, ""));
  const std::vector<std::string> names = cloud.last().header_names();
  EXPECT_THAT(
      std::vector(names.begin() + 3, names.end()),
      ElementsAre("Accept", "Accept-Language", "X-Murel-Client-Version", "X-Murel-Client-Info",
                  "Content-Type", "Authorization", "X-Murel-Timestamp", "X-Murel-Nonce",
                  "X-Murel-Body-SHA256", "X-Murel-Signature", "Content-Length"));
  EXPECT_EQ(cloud.last().header("User-Agent"), "Murel/0.10.2803");
}

TEST_F(CloudClient, UnreadableStoreEntriesCountAsNone) {
  stored = {{"anonymous", R"({"other":1,"signing_secret":"s","token":"t"})"},
            {"user", R"({"token":"t"})"},
            {"install_id", ""}};
  EXPECT_EQ(identity(), IdentityType::anonymous);
  EXPECT_EQ(stored["user"], R"({"token":"t"})");
  EXPECT_EQ(stored["install_id"].size(), 36U);

  api.session().sign_in({"t", "s"});
  EXPECT_THAT(
      stored,
      ElementsAre(
          Key("install_id"),
          testing::Pair("user",
                        R"({"token":"t","signing_secret":"s","sub_id":null,"expires_at":null})")));
}

TEST_F(CloudClient, OnlyARefusalCostsAnIdentity) {
  api.session().set_anonymous(Secret{"unknown to the service", "s", "old"});
  EXPECT_NE(must(api_ensure_anonymous(api, "en")).subject_id, "old");
  const Entries before = stored;
  cloud.on("POST /auth/anonymous", {.status = 500});
  cloud.on_json("POST /auth/login/email", R"({"token":"t","signingSecret":"s"})");
  EXPECT_EQ(error_of(api_ensure_anonymous(api, "en")).code, "server_error");
  EXPECT_EQ(error_of(api_login_email(api, "e", "c", "en")).code, "invalid_response");
  EXPECT_EQ(stored, before);

  sign_in();
  cloud.on("GET /auth/me", {.status = 500});
  EXPECT_EQ(must(api_ensure_anonymous(api, "en")).identity_type, IdentityType::user);
  cloud.on("POST /auth/logout", {.status = 500});
  EXPECT_FALSE(api_logout(api, "en"));
  EXPECT_THAT(stored, ElementsAre(Key("install_id")));

  sign_in();
  cloud.on("POST /auth/password/set", {.status = 401});
  EXPECT_FALSE(api_set_password(api, "new", "en"));
  EXPECT_EQ(identity(), IdentityType::none);

  sign_in();
  cloud.forget("POST /auth/anonymous");
  cloud.on("GET /auth/me", error_reply(403, "authentication_failed"));
  EXPECT_EQ(must(api_ensure_anonymous(api, "en")).identity_type, IdentityType::anonymous);
  EXPECT_THAT(stored, ElementsAre(Key("anonymous"), Key("install_id")));
}

TEST_F(CloudClient, RacingSignInsLeaveOneIdentityInStoreAndMemory) {
  std::vector<Thread> threads;
  while (threads.size() < 4) {
    threads.push_back(Thread::start_essential("test-sign-in", [&] {
      for (int round = 0; round < 200; ++round) {
        api.session().sign_in({random_uuid(), "s"});
      }
    }));
  }
  std::ranges::for_each(threads, &Thread::join);
  EXPECT_EQ(json(stored["user"])["token"], api.active_credential().secret->token);
}

TEST_F(CloudClient, BootstrapResetsTheSignedPaths) {
  sign_in();
  const auto signs_after = [&](std::string_view paths) {
    cloud.on_json(
        "POST /bootstrap",
        fmt::format(R"({{"api":{{}},"security":{{"requestSignatureRequiredFor":{}}}}})", paths));
    must(api_bootstrap(api, "en"));
    // The service checks the signature, over the path as it was sent.
    EXPECT_EQ(error_of(api_profile_get(api, "a b", "en")).code, "not_found");
    return cloud.last().header("X-Murel-Signature").has_value();
  };
  EXPECT_TRUE(signs_after(R"(["/profiles/{id}"])"));
  EXPECT_TRUE(signs_after("[]"));
  EXPECT_FALSE(signs_after(R"(["/other"])"));
  EXPECT_EQ(error_of(api_basemap_download_url(api, "b", "en")).code, "not_found");
}

TEST_F(CloudClient, AListIsAllOfItsPagesOrAnError) {
  cloud.on("GET /profiles", [](const WireRequest& request) {
    const Json item = Json::object({{"id", request.target.substr(request.target.find('?'))}});
    return json_reply(Json::object(
        {{"next", request.target.ends_with('2') ? Json() : ""}, {"results", Json::array({item})}}));
  });
  const std::vector<ProfileSummary> profiles = must(api_profiles_list(api, "en"));
  ASSERT_EQ(profiles.size(), 2U);
  EXPECT_EQ(profiles[1].id, "?pageSize=100&page=2");

  cloud.on_json("GET /basemaps", R"({"next":"","results":[]})");
  EXPECT_EQ(error_of(api_basemaps_list(api, {}, "en")).code, "invalid_response");
  EXPECT_EQ(cloud.requests("GET /basemaps").size(), 1000U);
}

TEST_F(CloudClient, AFailedTransferEndsTheUploadAndKeepsItsAddressSecret) {
  const CapturedLog log;
  cloud.on_json(
      "POST /basemaps/upload-sessions",
      fmt::format(
          R"({{"uploadSessionId":"u","upload":{{"url":"{}","headers":{{"x-b":"","content-type":"x"}}}}}})",
          cloud.url("/s?a=1&grant=secret")));
  cloud.on("PUT /s", {.status = 307, .body = "see /s?a=1&amp;grant=secret"});

  const ApiError error =
      error_of(api_basemap_upload(api, bytes_of(png_picture()), "a.png", "mobile_qr", "en"));
  EXPECT_EQ(to_json(error),
            to_json(ApiError{"basemap_upload_failed", 307, {}, "see /s?[hidden]&amp;[hidden]"}));
  EXPECT_EQ(cloud.last().header("content-type"), "image/jpeg");
  EXPECT_THAT(
      log.text(),
      HasSubstr(
          R"(base map presigned upload failed method=PUT header_names=["content-type","x-b"] status=307)"));
  EXPECT_THAT(log.text(), Not(HasSubstr("secret")));
}

TEST_F(CloudClient, ADownloadEndsPastItsLimitOfDecodedBytes) {
  constexpr size_t kLimit = size_t{256} * 1024 * 1024;
  const std::string bomb = gzip_of_zeros(kLimit + 1);
  ASSERT_LT(bomb.size(), kLimit / 100);
  cloud.on("GET /bomb", {.body = bomb, .headers = {{"Content-Encoding", "gzip"}}});
  EXPECT_EQ(to_json(error_of(api_download_bytes(api, cloud.url("/bomb?grant=secret")))),
            to_json(ApiError{.code = "network_error",
                             .developer_message = "the body is longer than 268435456 bytes"}));
}

TEST_F(CloudClient, UploadsALogBundle) {
  sign_in();
  const FeedbackLogRecord record{"t", "title", "d", "k", "s", FeedbackPhone{.brand = "b"}};
  EXPECT_EQ(error_of(api_feedback_logs_upload(api, {}, "logs.zip", record, "en")).code,
            "nothing_to_upload");

  const LogUploadResult result =
      must(api_feedback_logs_upload(api, bytes_of("zip"), "logs.zip", record, "en"));
  EXPECT_EQ(result.id, 41);
  EXPECT_EQ(cloud.last("POST /feedback/logs/upload-sessions").body,
            R"({"tag":"t","filename":"logs.zip","sizeBytes":3})");
  EXPECT_EQ(cloud.last("PUT *").header("Content-Type"), std::nullopt);
  EXPECT_EQ(
      cloud.last().body,
      R"({"tag":"t","title":"title","description":"d","objectKey":")" + result.object_key +
          R"(","deviceKey":"k","sessionId":"s","phone":{"brand":"b","model":"","appVersion":""}})");

  cloud.on("PUT *", {.status = 403});
  EXPECT_EQ(
      to_json(error_of(api_feedback_logs_upload(api, bytes_of("zip"), "logs.zip", record, "en"))),
      to_json(ApiError{"upload_failed", 403, {}, ""}));
  EXPECT_EQ(cloud.requests("POST /feedback/logs").size(), 1U);
}

TEST_F(CloudClient, PublicListsAreAskedForWithoutTheAccount) {
  sign_in();
  EXPECT_FALSE(must(api_client_version(api, "a b", "en")).version);
  EXPECT_EQ(cloud.last().target, "/api/v1/client-version?tag=a%20b");
  EXPECT_EQ(cloud.last().header("Authorization"), std::nullopt);

  const char* const route = "GET /drivers/rejected-devices";
  cloud.on_json(route, R"({"revision":"r","entries":[{"vid":"1","pid":"2","reason":"x"}]})");
  EXPECT_EQ(must(api_rejected_devices(api, "0123456789abcde&"))->entries.at(0).pid, "2");
  EXPECT_EQ(cloud.last().target, "/api/v1/drivers/rejected-devices");
  EXPECT_THAT(cloud.last().header_names(),
              ElementsAre("Host", "User-Agent", "Accept-Encoding", "Accept"));

  cloud.on_json(route, R"({"unchanged":true,"revision":"r"})");
  EXPECT_FALSE(must(api_rejected_devices(api, " 0123456789ABCdef ")));
  EXPECT_THAT(cloud.last().target, testing::EndsWith("?since=0123456789ABCdef"));

  cloud.on(route, error_reply(401, kSessionReplaced));
  EXPECT_FALSE(api_rejected_devices(api, ""));
  EXPECT_EQ(identity(), IdentityType::user);
}

}  // namespace
}  // namespace murel::test
