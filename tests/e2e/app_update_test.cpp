#include <gmock/gmock.h>

#include "base/crypto.h"
#include "base/text.h"
#include "tests/support/cloud/app_cloud.h"
#include "tests/support/headless/headless_app.h"

namespace murel::test {
namespace {

constexpr std::string_view kEvent = "murel://app-update";

std::string md5_of(std::string_view bytes) {
  Hasher hasher(HashAlgorithm::md5);
  hasher.update(bytes_of(bytes));
  return to_hex(hasher.finish());
}

class AppUpdate : public testing::Test {
 protected:
  void download(const std::string& url, size_t size, std::string_view md5) {
    EXPECT_EQ(app.ok("app_update_download",
                     Json::object({{"args", Json::array({"2.0 é/../1", url, size, md5})}})),
              nullptr);
  }

  Json next(std::string_view kind) {
    return app.events()
        .next(kEvent, [&](const Json& event) { return event["kind"] == kind; })
        .payload;
  }

  Installation installation;
  AppCloud cloud{installation};
  HeadlessApp app{installation};
  const Path installer = installation.root().folders().temp / "Murel-2.0___.._1-setup.exe";
};

TEST_F(AppUpdate, AGoodInstallerIsLaunchedOnceAndTheApplicationExits) {
  app.ok("session_ensure", args(R"(["en"])"));
  EXPECT_EQ(app.ok("app_update_check", args(R"(["en"])")), nullptr);
  const char* const offer =
      R"({"versionName":"2.0","force":true,"url":"u","size":1,"md5":"m","contentType":2,"notices":"n"})";
  cloud.on_json("GET /app-update", fmt::format(R"({{"update":{}}})", offer));
  EXPECT_EQ(app.ok("app_update_check", args(R"(["en"])")).dump(), offer);
  EXPECT_EQ(cloud.last("GET /app-update").header("Authorization"), std::nullopt);

  const std::string program =
      must(read_file(installation.install_stand_in("installer.exe").path()));
  const Path victim = installation.root().write("victim", "precious");
  create_hard_link(victim, installer);
  const std::string url = cloud.host("setup", program);
  // Both at once, so that the second comes while the first is under way.
  const Json call = Json::object({{"args", Json::array({"2.0 é/../1", url, program.size(),
                                                        to_upper_ascii(md5_of(program))})}});
  app.send("app_update_download", call);
  app.send("app_update_download", call);

  EXPECT_EQ(
      next("progress").dump(),
      fmt::format(R"({{"kind":"progress","received":0,"total":{},"code":""}})", program.size()));
  EXPECT_EQ(next("done")["received"], program.size());
  EXPECT_EQ(app.wait_for_exit(), 0);
  EXPECT_TRUE(eventually([&] { return read_file(StandIn::calls_file(installer)) == "[]\n"; }));
  EXPECT_EQ(cloud.requests("GET /storage/setup").size(), 1U);
  EXPECT_EQ(must(read_file(victim)), "precious");
}

TEST_F(AppUpdate, ABadInstallerLeavesNoFile) {
  const std::string body = "installer";
  const std::string md5 = "97384261b8bbf966df16e5ad509922db";
  const std::string url = cloud.host("setup", body);
  cloud.on("GET /endless", {.body = body, .ending = WireReply::Ending::stalls});
  for (const auto& [from, size, digest, code] :
       std::vector<std::tuple<std::string, size_t, std::string, const char*>>{
           {url, body.size(), md5 + " ", "update_md5_mismatch"},
           {url, 0, "", "update_md5_mismatch"},
           {url, body.size() + 1, md5, "update_size_mismatch"},
           {cloud.url("/endless"), body.size() - 1, md5, "update_size_mismatch"},
           {cloud.url("/missing"), 0, md5, "update_download_failed"}}) {
    download(from, size, digest);
    EXPECT_EQ(next("error").dump(),
              fmt::format(R"({{"kind":"error","received":0,"total":0,"code":"{}"}})", code));
    EXPECT_FALSE(path_exists(installer));
  }

  cloud.on("GET /cut", {.body = body, .ending = WireReply::Ending::cut_short});
  download(cloud.url("/cut"), 0, md5);
  EXPECT_EQ(next("error")["code"], "update_download_failed");

  // The right bytes, but no program.
  download(url, 0, md5);
  EXPECT_EQ(next("error")["code"], "launch_failed");
  EXPECT_EQ(must(read_file(installer)), body);
  // Progress counts against the length that the server announced, "done" against the caller's.
  const std::vector<Json> events = app.events().payloads(kEvent);
  EXPECT_THAT(events,
              testing::Contains(json(fmt::format(
                  R"({{"kind":"progress","received":0,"total":{},"code":""}})", body.size() + 1))));
  EXPECT_THAT(events,
              testing::Contains(json(R"({"kind":"done","received":0,"total":0,"code":""})")));

  remove(installer);
  installation.root().write(installer / "file", "a folder in the installer's place");
  download(url, 0, md5);
  EXPECT_EQ(next("error")["code"], "update_write_failed");
}

TEST_F(AppUpdate, AnInstallerServersRefusalIsLoggedWithItsStatusAndTheStartOfItsPage) {
  const std::string long_page = "<h1>Slow down</h1>" + std::string(20000, 'x');
  const std::string signed_url = cloud.url("/refused?sig=s3cret&user=me");
  using enum WireReply::Ending;
  for (const auto& [url, reply, logged] :
       std::vector<std::tuple<std::string, WireReply, std::string>>{
           {cloud.url("/refused"),
            {.status = 503, .body = "Busy\r\n2026-01-01T00:00:00Z  INFO forged\x01"},
            "status=503 e=Busy\\r\\n2026-01-01T00:00:00Z  INFO forged\\u{1}\n"},
           {signed_url,
            {.status = 403, .body = "<p>No to /refused?sig=s3cret&amp;user=me</p>"},
            "status=403 e=<p>No to /refused?[hidden]&amp;[hidden]</p>\n"},
           {cloud.url("/refused"),
            {.status = 429, .body = long_page},
            fmt::format("status=429 e={}…\n", long_page.substr(0, 200))},
           {cloud.url("/refused"),
            {.status = 500, .body = "down", .ending = cut_short},
            "status=500 e=down\n"},
           {cloud.url("/refused"), {.status = 404}, "status=404 e=\n"}}) {
    cloud.on("GET /refused", reply);
    download(url, 0, md5_of("installer"));
    EXPECT_EQ(next("error")["code"], "update_download_failed");
    const std::string line = "update download failed code=update_download_failed " + logged;
    EXPECT_TRUE(eventually([&] { return contains(app.log(), line); })) << line;
  }
  EXPECT_EQ(count_of(app.log(), "forged"), 1U);
  EXPECT_THAT(app.log(), Not(testing::HasSubstr("s3cret")));

  // A server that refuses every click fills no log: the first five of a minute are told.
  for (int i = 0; i < 2; ++i) {
    download(cloud.url("/refused"), 0, md5_of("installer"));
    next("error");
  }
  EXPECT_EQ(app.exit(), 0);
  EXPECT_EQ(count_of(app.log(), "update download failed"), 5U);
  constexpr std::string_view kLeftOut =
      "left out 2 log lines caused by the installer servers' error replies";
  EXPECT_THAT(app.log(), testing::HasSubstr(kLeftOut));
  // The count is of the server's lines, and spends the servers' share of the day's file.
  EXPECT_THAT(installation.log_file_text(),
              testing::ContainsRegex(fmt::format("{} caused_by=peer\n", kLeftOut)));
}

TEST_F(AppUpdate, AnInstallerServersPageHidesTheSignedQuerysValuesWhereverItRepeatsThem) {
  cloud.on("GET /refused",
           {.status = 403,
            .body = "<p>Key ab%2Bc%2Fd=: ab+c/d, \"ab+c/d\", user me you, me+you, me%20you, "
                    "left=?</p>"});
  download(cloud.url("/refused?X-Sig=ab%2Bc%2Fd&user=me+you&left=&flag"), 0, md5_of("installer"));
  EXPECT_EQ(next("error")["code"], "update_download_failed");
  EXPECT_EQ(app.exit(), 0);
  EXPECT_THAT(app.log(),
              testing::HasSubstr("status=403 e=<p>Key [hidden]=: [hidden], \"[hidden]\", user "
                                 "[hidden], [hidden], [hidden], [hidden]?</p>\n"));
}

// A stop cuts the download short, and the caller hears of it. The end of the input would wait for
// the download's end, within its own limits.
TEST_F(AppUpdate, AStalledDownloadDoesNotHoldUpAStopAndItsCutIsTold) {
  cloud.on("GET /setup", {.body = "part", .ending = WireReply::Ending::stalls});
  download(cloud.url("/setup"), 0, md5_of("part"));
  next("progress");
  app.send("plugin:window|close");
  EXPECT_EQ(app.wait_for_exit(), 0);
  EXPECT_EQ(next("error")["code"], "update_download_failed");
  EXPECT_THAT(app.log(), Not(testing::HasSubstr("verified")));
}

TEST(AppUpdateDownload, ATricklingServerEndsItWithAnErrorAndTheNextClickCounts) {
  Installation installation;
  installation.set_env("MUREL_DOWNLOAD_IDLE_SECONDS", "1");
  installation.set_env("MUREL_DOWNLOAD_SLOW_SECONDS", "3");
  AppCloud cloud(installation);
  HeadlessApp app(installation);

  using enum WireReply::Trickle;
  const char* const idle = "no byte moved for 1 s";
  std::map<std::string, size_t> logged;
  for (const auto& [reply, reason] : std::vector<std::pair<WireReply, const char*>>{
           {{.byte_pause = 300ms, .trickle = header_lines}, idle},
           {{.byte_pause = 300ms, .trickle = interim_replies}, idle},
           {{.body = std::string(1000, 'x'), .byte_pause = 300ms},
            "it fell 3 s behind 1024 bytes a second"}}) {
    cloud.on("GET /setup", reply);
    const Instant start = steady_now();
    EXPECT_EQ(app.ok("app_update_download",
                     Json::object({{"args", Json::array({"2", cloud.url("/setup"), 0, "m"})}})),
              nullptr);
    const Json error = app.events()
                           .next(kEvent, [](const Json& event) { return event["kind"] == "error"; })
                           .payload;
    fmt::print("a download that trickles ended after {:.1f} s: {}\n",
               as_seconds(steady_now() - start), reason);
    EXPECT_EQ(error["code"], "update_download_failed");
    // The log has a writer of its own.
    const std::string line =
        fmt::format("update download failed code=update_download_failed e={}", reason);
    const size_t times = ++logged[line];
    const auto logged_times = [&] {
      const std::string log = app.log();
      size_t found = 0;
      for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        ++found;
      }
      return found;
    };
    EXPECT_TRUE(eventually([&] { return logged_times() == times; })) << line;
  }
}

}  // namespace
}  // namespace murel::test
