#include "tests/support/cloud/pictures.h"

#include <gmock/gmock.h>

#include "tests/support/cloud/app_cloud.h"
#include "tests/support/headless/headless_app.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class Pictures : public testing::Test {
 protected:
  static Json upload_of(std::string_view base64) {
    return Json::object(
        {{"args", Json::array({base64, "C:\\shots\\raid boss.PNG", "other", "en"})}});
  }

  static std::string data_url(std::string_view type, std::string_view bytes) {
    return fmt::format("data:{};base64,{}", type, to_base64(bytes_of(bytes)));
  }

  Json remote(std::string_view key, const Json& url, bool force = false) {
    return app.ok("remote_image_cached", Json::object({{"args", Json::array({url, key, force})}}));
  }

  std::vector<std::string> cached(const char* folder) const {
    std::vector<std::string> found;
    for (const FileInfo& file : list_files(installation.local_app_data() / folder)) {
      found.push_back(path_text(file.path.filename()));
    }
    return found;
  }

  Installation installation;
  AppCloud cloud{installation};
  HeadlessApp app{installation};
};

TEST_F(Pictures, ABaseMapIsUploadedCachedAndDeleted) {
  app.ok("session_ensure", args(R"(["en"])"));
  const Json uploaded =
      app.ok("basemap_upload", upload_of(to_base64(bytes_of(png_picture(16, 8)))));
  EXPECT_THAT(
      uploaded.dump(),
      HasSubstr(
          R"("source":"desktop_file","originalFilename":"raid boss.jpg","contentType":"image/jpeg")"));
  EXPECT_THAT(uploaded.dump(), HasSubstr(R"("width":16,"height":8)"));
  const WireRequest stored = cloud.last("PUT /storage/*");
  EXPECT_EQ(stored.header("Content-Type"), "image/jpeg");
  EXPECT_EQ(stored.header("Authorization"), std::nullopt);
  EXPECT_EQ(
      app.ok("basemaps_list", args(R"({"inbox":true,"source":"a&b","language":"en"})")).at(0)["id"],
      uploaded["id"]);
  EXPECT_EQ(cloud.last("GET /basemaps").target,
            "/api/v1/basemaps?pageSize=100&page=1&inbox=true&source=a%26b");

  const std::string id(uploaded["id"].text());
  const auto call = [&](std::string_view more) {
    return args(fmt::format(R"({{"baseMapId":"{}","language":"en"{}}})", id, more));
  };
  EXPECT_EQ(app.ok("basemap_download_url", call("")).size(), 3U);
  EXPECT_EQ(app.ok("basemap_thumbnail_url", call(""))["expiresInSeconds"], 60);
  const Json original = call(R"(,"variant":"original")");
  const Json forced = call(R"(,"variant":"original","force":true)");
  EXPECT_EQ(
      app.ok("basemap_cached_image", original).dump(),
      fmt::format(R"({{"baseMapId":"{}","dataUrl":"{}","mimeType":"image/jpeg","cacheHit":false}})",
                  id, data_url("image/jpeg", stored.body)));
  EXPECT_EQ(app.ok("basemap_cached_image", original)["cacheHit"], true);
  EXPECT_EQ(cloud.requests("GET /storage/*").size(), 1U);

  cloud.on("GET /storage/*", {.body = "half", .ending = WireReply::Ending::cut_short});
  EXPECT_EQ(app.error("basemap_cached_image", forced)["code"], "network_error");
  EXPECT_EQ(app.ok("basemap_cached_image", original)["dataUrl"],
            data_url("image/jpeg", stored.body));
  cloud.on("GET /storage/*", {.body = png_picture()});
  app.ok("basemap_cached_image", forced);
  app.ok("basemap_cached_image", call(R"(,"variant":"thumbnail")"));
  EXPECT_THAT(cached("basemaps"), ElementsAre(id + "-original.png", id + "-thumbnail.png"));

  cloud.on_json("DELETE /basemaps/*", R"({"referenceCount":2})");
  EXPECT_EQ(app.ok("basemap_delete", call("")).dump(), R"({"deleted":false,"referenceCount":2})");
  EXPECT_EQ(cached("basemaps").size(), 2U);
  cloud.forget("DELETE /basemaps/*");
  EXPECT_EQ(app.ok("basemap_delete", call(R"(,"confirm":true)"))["deleted"], true);
  EXPECT_EQ(cloud.last("DELETE *").target, "/api/v1/basemaps/" + id + "?confirm=true");
  EXPECT_THAT(cached("basemaps"), IsEmpty());

  cloud.on_json("POST /basemaps/*", R"({"thumbnailStatus":"pending"})");
  EXPECT_EQ(app.ok("basemap_cached_image", call(R"(,"variant":"thumbnail")"))["dataUrl"], nullptr);
}

TEST_F(Pictures, BadBase64IsNamedByItsFirstFault) {
  for (const auto& [text, fault] : std::vector<std::array<const char*, 2>>{
           {"data:image/png;base64,AA", "invalid byte 58 at offset 4"},
           {"AA*A\n", "invalid byte 10 at offset 4"},
           {"AA==AAAA", "invalid byte 65 at offset 4"},
           {"AAAAA", "invalid length 5"},
           {"AA=", "invalid padding"},
           {"AB==", "invalid last symbol 66 at offset 1"}}) {
    const Json error = app.error("basemap_upload", upload_of(text));
    EXPECT_EQ(error["code"], "basemap_unreadable_image");
    EXPECT_EQ(error["developerMessage"], fault);
  }
  EXPECT_EQ(app.error("basemap_upload", upload_of(""))["code"], "basemap_empty_file");
  EXPECT_THAT(cloud.requests("POST *"), IsEmpty());
}

TEST_F(Pictures, ARemoteImageIsFetchedOnceAndStandsInForAFailedDownload) {
  const std::string url = cloud.host("cover", webp_picture());
  EXPECT_EQ(remote("../a/b", nullptr).dump(),
            R"({"cacheKey":"../a/b","dataUrl":null,"mimeType":null,"cacheHit":false})");
  EXPECT_EQ(remote("../a/b", url)["dataUrl"], data_url("image/webp", webp_picture()));
  EXPECT_THAT(cached("remote-images"), ElementsAre("..ab.webp"));
  EXPECT_EQ(remote("..ab", url)["cacheHit"], true);
  EXPECT_EQ(remote("..ab", nullptr, true)["dataUrl"], nullptr);
  EXPECT_EQ(remote("..ab", cloud.url("/gone"), true)["cacheHit"], true);

  const Path file = installation.local_app_data() / "remote-images" / "..ab.webp";
  for (const auto& [age_in_days, stays] : {std::pair(399, true), {401, false}, {-1, false}}) {
    last_write_time(file, std::chrono::file_clock::now() - std::chrono::days(age_in_days));
    EXPECT_EQ(remote("..ab", nullptr)["cacheHit"], true);
    EXPECT_EQ(remote("..ab", url)["cacheHit"], stays) << age_in_days;
  }

  cloud.on("GET /unknown", {.body = "?", .headers = {{"content-type", "image/x-png"}}});
  EXPECT_EQ(remote("图", cloud.url("/unknown"))["mimeType"], "image/png");
  EXPECT_THAT(cached("remote-images"), ElementsAre("..ab.webp", "image.png"));
  EXPECT_EQ(app.error("remote_image_cached",
                      args(R"({"cacheKey":"new","url":"file:///etc/passwd"})"))["code"],
            "basemap_download_failed");
}

TEST_F(Pictures, AKeyThatNamesADeviceIsCachedLikeAnyOther) {
  const std::string url = cloud.host("cover", png_picture());
  const std::vector<std::string> keys{"nul",  "CON",  "aux",     "Prn",     "com1",
                                      "LPT9", "com0", "nul.png", "Aux.a.b", "con-"};
  for (const std::string& key : keys) {
    EXPECT_EQ(remote(key, url)["cacheHit"], false) << key;
    const Json again = remote(key, url);
    EXPECT_EQ(again["cacheHit"], true) << key;
    EXPECT_EQ(again["dataUrl"], data_url("image/png", png_picture())) << key;
  }
  EXPECT_EQ(cloud.requests("GET /storage/*").size(), keys.size());
  EXPECT_EQ(cached("remote-images").size(), keys.size());
}

TEST_F(Pictures, ACacheThatCannotBeWrittenFailsTheCommand) {
  installation.root().write(installation.local_app_data() / "remote-images",
                            "a file in the folder's place");
  const Json call =
      Json::object({{"args", Json::array({cloud.host("cover", png_picture()), "key"})}});
  EXPECT_EQ(app.error("remote_image_cached", call)["code"], "remote_image_cache_failed");
}

}  // namespace
}  // namespace murel::test
