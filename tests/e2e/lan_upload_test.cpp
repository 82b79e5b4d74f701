#include <gmock/gmock.h>
#include <unistd.h>

#include "base/numbers.h"
#include "base/text.h"
#include "core/api/http_agent.h"
#include "tests/support/basics/linux/slow_reader.h"
#include "tests/support/basics/running_program.h"
#include "tests/support/board/bridge_board.h"
#include "tests/support/cloud/app_cloud.h"
#include "tests/support/cloud/pictures.h"
#include "tests/support/phone/bridge_phone.h"
#include "tests/support/phone/lan_phone.h"

namespace murel::test {
namespace {

using testing::ContainsRegex;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

constexpr std::string_view kUploadEvent = "murel://lan-upload";
constexpr size_t kLimit = size_t{30} * 1024 * 1024;
// The phone's own: strangers come from the loopback address that tests use.
constexpr std::string_view kPhoneAddress = "127.0.0.2";

std::string output_of(const Path& program, std::vector<std::string> arguments) {
  RunningProgram running({.program = program, .arguments = std::move(arguments)});
  EXPECT_EQ(running.wait(), 0) << running.errors();
  return running.output();
}

// Headless Chromium at a phone's size, driven through its WebDriver on loopback.
class PhoneBrowser {
 public:
  PhoneBrowser() {
    constexpr std::string_view kReady = "successfully on port ";
    // Asked for any port, the driver takes a free IPv4 port and then wants the same number on
    // IPv6, where another program may hold it; it then says so and exits, and a new start draws
    // another number.
    for (int start = 0; start < 10; ++start) {
      driver_ = std::make_unique<RunningProgram>(
          ProcessOptions{.program = "chromedriver", .arguments = {"--port=0"}});
      EXPECT_TRUE(eventually([&] {
        return contains(driver_->output(), kReady) || driver_->has_ended();
      })) << driver_->errors();
      if (!contains(driver_->output(), "port not available")) {
        break;
      }
    }
    if (!contains(driver_->output(), kReady)) {
      throw std::runtime_error("the WebDriver did not start: " + driver_->errors());
    }
    const std::string output = driver_->output();
    const size_t port = output.find(kReady) + kReady.size();
    origin_ =
        fmt::format("http://127.0.0.1:{}", output.substr(port, output.find('.', port) - port));
    // Chromium refuses to start as root with its sandbox; a player's browser keeps it.
    const std::string_view sandbox = geteuid() == 0 ? R"("--no-sandbox",)" : "";
    const Json options =
        json(fmt::format(R"({{"capabilities":{{"alwaysMatch":{{"goog:chromeOptions":{{
        "args":[{}"--headless=new","--disable-gpu","--disable-dev-shm-usage","--no-first-run",
          "--disable-background-networking","--disable-component-update","--disable-sync"],
        "mobileEmulation":{{"deviceMetrics":{{"width":390,"height":844,"pixelRatio":3,"touch":true}},
          "userAgent":"Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile Safari/537.36"}}}}}}}}}})",
                         sandbox));
    session_ = "/session/" + std::string(call("POST", "/session", options)["sessionId"].text());
  }
  ~PhoneBrowser() { call("DELETE", session_); }

  void open(const std::string& url) {
    call("POST", session_ + "/url", Json::object({{"url", url}}));
  }

  void choose_file(std::string_view selector, const Path& file) {
    const Json found = call("POST", session_ + "/element",
                            Json::object({{"using", "css selector"}, {"value", selector}}));
    const std::string element(found["element-6066-11e4-a52e-4f735466cecf"].text());
    call("POST", session_ + "/element/" + element + "/value",
         Json::object({{"text", path_text(file)}}));
  }

  Json run(std::string_view script) {
    return call("POST", session_ + "/execute/sync",
                Json::object({{"script", script}, {"args", Json::array({})}}));
  }

 private:
  Json call(std::string_view method, const std::string& path, const Json& body = Json::object()) {
    const std::string text = body.dump();
    const FetchedReply reply = must(agent_.fetch(
        {std::string(method), origin_ + path, {{"Content-Type", "application/json"}}, text},
        1'000'000));
    const Json answer = must(Json::parse(must(reply.body)));
    EXPECT_TRUE(reply.head.succeeded()) << answer.dump();
    return answer["value"];
  }

  std::unique_ptr<RunningProgram> driver_;
  HttpAgent agent_{{.time_limit = kPatience}};
  std::string origin_;
  std::string session_;
};

class LanUpload : public testing::Test {
 protected:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  explicit LanUpload(const Environment& environment = {})
      : environment_set_(set_environment(installation, environment)) {}

  void SetUp() override {
    const CommandResult started = app.call("lan_upload_start");
    if (!started && started.error() == "no_lan_candidate") {
      GTEST_SKIP() << "this machine has no network interface but loopback";
    }
    session = must(started);
    token = session["token"].text();
    server.port = static_cast<uint16_t>(session["port"].as_u64().value());
    app.ok("session_ensure", args(R"({"language":"en-US"})"));
  }

  std::string url(std::string_view target) const {
    return fmt::format("http://{}{}", server.text(), target);
  }

  // The phone's request: the body, a blank and the status, unless `options` say otherwise.
  std::string curl(std::string_view target, const std::vector<std::string>& options = {}) const {
    std::vector<std::string> arguments{
        "-sS", "--noproxy", "*", "--interface", std::string(kPhoneAddress), "-w", " %{http_code}"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(url(target));
    return output_of("curl", arguments);
  }

  std::string post(std::string_view query, std::string_view body,
                   std::vector<std::string> options = {}) const {
    const TempFolder folder;
    options.insert(options.end(), {"--data-binary", "@" + path_text(folder.write("body", body))});
    return curl(fmt::format("/api/upload?{}", query), options);
  }

  Json next_upload_event() { return app.events().next(kUploadEvent).payload; }

 private:
  static bool set_environment(Installation& installation, const Environment& environment) {
    for (const auto& [name, value] : environment) {
      installation.set_env(name, value);
    }
    return true;
  }

 protected:
  Installation installation;
  const bool environment_set_;
  AppCloud cloud{installation};
  HeadlessApp app{installation};
  Json session;
  std::string token;
  Endpoint server{kLoopbackAddress};
};

TEST_F(LanUpload, ScannedCodeLeadsToThePageAndAPictureReachesTheCloud) {
  const Path svg = installation.root().write("code.svg", session["qrSvg"].text());
  const std::string png = path_text(installation.root() / "code.png");
  output_of("rsvg-convert", {"-w", "400", "-h", "400", "-o", png, path_text(svg)});
  EXPECT_EQ(trim(output_of("zbarimg", {"--quiet", "--raw", "--nodbus", png})),
            fmt::format("http://{}:{}/?t={}", session["host"].text(), server.port, token));

  EXPECT_THAT(curl("/?t=" + token), HasSubstr("Choose screenshots…"));
  EXPECT_EQ(curl("/api/ping?t=" + token), R"({"ok":true} 200)");
  EXPECT_EQ(next_upload_event(), Json::object({{"phase", "connected"}, {"token", token}}));

  const std::string answer =
      post("name=a+b.png&t=" + token, png_picture(), {"-H", "accept-language: en,ZH-tw;q=0.8"});
  EXPECT_EQ(next_upload_event(),
            Json::object({{"phase", "uploading"}, {"token", token}, {"filename", "a b.png"}}));
  const Json done = next_upload_event();
  EXPECT_EQ(answer, fmt::format(R"({{"ok":true,"id":"{}"}} 200)", done["basemap"]["id"].text()));
  const WireRequest announced = cloud.last("POST /basemaps/upload-sessions");
  EXPECT_EQ(announced.json()["source"], "mobile_qr");
  EXPECT_EQ(announced.header("Accept-Language"), "zh-CN");

  app.ok("lan_upload_stop", Json::object({{"token", token}}));
  EXPECT_EQ(curl("/api/ping?t=" + token), R"({"ok":false,"code":"lan_token_invalid"} 401)");
  EXPECT_THAT(app.log(), Not(HasSubstr(token)));
}

TEST_F(LanUpload, APhonesBrowserSendsAChosenPictureToTheCloud) {
  PhoneBrowser phone;
  phone.open(url("/?t=" + token));
  EXPECT_EQ(next_upload_event(), Json::object({{"phase", "connected"}, {"token", token}}));
  EXPECT_EQ(phone.run("return innerWidth"), 390);

  phone.choose_file("#picker", installation.root().write("raid boss #2.png", png_picture()));
  EXPECT_EQ(
      next_upload_event(),
      Json::object({{"phase", "uploading"}, {"token", token}, {"filename", "raid boss #2.png"}}));
  const Json done = next_upload_event();
  EXPECT_EQ(done["phase"], "done");
  EXPECT_EQ(done["basemap"]["originalFilename"], "raid boss #2.jpg");
  EXPECT_EQ(cloud.requests("PUT /storage/*").size(), 1U);
  EXPECT_EQ(cloud.last("POST /basemaps/upload-sessions").json()["source"], "mobile_qr");
  EXPECT_TRUE(eventually([&] {
    return phone.run("return document.querySelector('#rows li').innerText") ==
           "raid boss #2.png\nDone";
  }));
}

TEST_F(LanUpload, OnlyThePairedAppsSecretStandsInForAToken) {
  const std::string refused = R"({"ok":false,"code":"lan_token_invalid"} 401)";
  EXPECT_EQ(post("s=", png_picture()), refused);
  installation.root().write(installation.app_data() / "cursor-link-trust.json",
                            R"({"device":{"deviceKey":"k","name":"n","appVersion":"1",)"
                            R"("lastConnectedAt":"","secret":"right"}})");
  EXPECT_EQ(post("s=wrong", std::string(kLimit / 4, 'x')), refused);

  EXPECT_THAT(post("t=stale&s=right&name=a.png", png_picture()), EndsWith(" 200"));
  EXPECT_EQ(next_upload_event(), json(R"({"phase":"uploading","token":"","filename":"a.png"})"));
  EXPECT_EQ(cloud.last("POST /basemaps/upload-sessions").json()["source"], "mobile_app");
}

TEST_F(LanUpload, FailuresReachThePhoneAndThePage) {
  const auto expect_failure = [&](const std::string& answer, const std::string& code) {
    EXPECT_EQ(answer, R"({"ok":false,"code":")" + code + R"("} 400)");
    EXPECT_EQ(next_upload_event()["phase"], "uploading");
    EXPECT_EQ(next_upload_event(),
              Json::object({{"phase", "error"}, {"token", token}, {"code", code}}));
  };
  const std::string query = "name=a.png&t=" + token;
  const std::string too_large(kLimit + 1, 'x');
  expect_failure(post(query, ""), "basemap_empty_file");
  expect_failure(post(query, too_large), "basemap_too_large");
  expect_failure(post(query, too_large, {"-H", "Transfer-Encoding: chunked"}), "basemap_too_large");
  cloud.on("POST /basemaps/upload-sessions", error_reply(401, "desktop_session_replaced"));
  expect_failure(post(query, png_picture()), "desktop_session_replaced");
  app.events().next("murel://session");

  must(must(TcpStream::connect(server, patience()))
           .write(
               fmt::format("POST /api/upload?{} HTTP/1.1\r\nContent-Length: 9\r\n\r\nhalf", query),
               patience()));
  next_upload_event();
  EXPECT_EQ(next_upload_event()["code"], "lan_read_failed");
}

TEST_F(LanUpload, ServesTheAppsPackageAndNothingElse) {
  EXPECT_EQ(curl("/app/murel.apk"), R"({"ok":false,"code":"apk_unavailable"} 404)");
  EXPECT_THAT(std::string(app.events().next("murel://lan-apk-access").payload["at"].text()),
              ContainsRegex("^[-0-9]{10} [:0-9]{8}\\.[0-9]+ \\+00:00:00$"));
  installation.root().write("bin/resources/murel.apk", "not an archive");
  EXPECT_EQ(app.ok("lan_app_install_info")["available"], false);

  const std::string package = "PK\x03\x04" + std::string(300'000, 'p');
  installation.root().write("bin/resources/murel.apk", package);
  EXPECT_EQ(app.ok("lan_app_install_info")["available"], true);
  const std::string answer = curl("/app/murel.apk", {"-i"});
  EXPECT_THAT(answer,
              HasSubstr("Content-Disposition: attachment; filename=\"murel-0.0.0.apk\"\r\n"));
  EXPECT_TRUE(answer.ends_with("\r\n\r\n" + package + " 200"));

  EXPECT_EQ(curl("/favicon.ico"), " 204");
  for (const char* target : {"/api/upload", "/index.html", "/%61pi/ping", "/app/murel.apk/"}) {
    EXPECT_EQ(curl(target), " 404") << target;
  }
  EXPECT_EQ(curl("/", {"-X", "POST"}), " 404");
}

TEST_F(LanUpload, AllOfManyPicturesPostedAtOnceArrive) {
  std::vector<TcpStream> phones;
  const std::string picture = png_picture();
  for (int i = 0; i < 8; ++i) {
    phones.push_back(must(TcpStream::connect(server, patience())));
    must(phones.back().write(
        fmt::format("POST /api/upload?name=a.png&t={} HTTP/1.1\r\nContent-Length: {}\r\n\r\n",
                    token, picture.size()),
        patience()));
    next_upload_event();
  }
  for (auto phone = phones.rbegin(); phone != phones.rend(); ++phone) {
    must(phone->write(picture, patience()));
  }
  for (TcpStream& phone : phones) {
    EXPECT_THAT(must(phone.read_some(1024, patience())), StartsWith("HTTP/1.1 200 OK"));
  }
}

TEST_F(LanUpload, StrangersNeitherTakeMemoryNorShutOutAnHonestPhone) {
  installation.root().write("bin/resources/murel.apk", "PK\x03\x04" + std::string(kLimit / 4, 'p'));
  const double before = app.resident_megabytes();

  const std::string_view requests[] = {
      "", "GET / HTTP/1.1\r\nHost: slow", "GET /app/murel.apk HTTP/1.1\r\n\r\n",
      "POST /api/upload?t=guess HTTP/1.1\r\nContent-Length: 30000000\r\n\r\nsome"};
  std::vector<TcpStream> strangers;
  for (size_t i = 0; i < 280; ++i) {
    strangers.push_back(must(TcpStream::connect(server, patience())));
    must(strangers.back().write(requests[i % std::size(requests)], patience()));
  }
  EXPECT_THAT(post("t=" + token, std::string(kLimit + 1, 'x')), HasSubstr("basemap_too_large"));
  EXPECT_THAT(post("name=a.png&t=" + token, png_picture()), EndsWith(" 200"));

  // Under Wine the process is only the one that started the application; a sanitizer keeps freed
  // memory.
  if (!under_wine() && !kSanitized) {
    fmt::print("grew by {:.1f} MB\n", app.resident_megabytes() - before);
    EXPECT_LT(app.resident_megabytes() - before, 50);
  }
}

TEST_F(LanUpload, SilentStrangersCutNoDownloadOfTheApp) {
  constexpr size_t kPackageSize = size_t{64} * 1024 * 1024;
  installation.root().write("bin/resources/murel.apk",
                            "PK\x03\x04" + std::string(kPackageSize - 4, 'p'));
  TcpStream download = must(TcpStream::connect(server, patience()));
  must(download.write("GET /app/murel.apk HTTP/1.1\r\n\r\n", patience()));
  std::string received = must(download.read_some(65536, patience()));

  // More than the server has room for, while the download waits for its reader.
  std::vector<TcpStream> strangers;
  for (int i = 0; i < 300; ++i) {
    strangers.push_back(must(TcpStream::connect(server, patience())));
  }
  // Connections are let in or refused in the order they came.
  TcpStream last = must(TcpStream::connect(server, patience()));
  must(last.write("GET /favicon.ico HTTP/1.1\r\n\r\n", patience()));
  EXPECT_THAT(must(last.read_some(1024, patience())), StartsWith("HTTP/1.1 204"));

  while (NetResult<std::string> more = download.read_some(1024 * 1024, patience())) {
    received += *more;
  }
  const size_t arrived = received.size() - std::min(received.find("\r\n\r\n") + 4, received.size());
  fmt::print("{} of {} bytes of the package arrived beside {} silent connections\n", arrived,
             kPackageSize, strangers.size());
  EXPECT_EQ(arrived, kPackageSize);
}

// Its answers end once their reader has taken less than 4 KiB a second for five seconds.
class ImpatientLanUpload : public LanUpload {
 protected:
  ImpatientLanUpload() : LanUpload({{"MUREL_LAN_SLOW_SECONDS", "5"}}) {}
};

TEST_F(ImpatientLanUpload, SlowReadersOfOneStrangerNeitherShutOutThePhoneNorKeepTheirPlaces) {
  constexpr size_t kPackageSize = size_t{16} * 1024 * 1024;
  installation.root().write("bin/resources/murel.apk",
                            "PK\x03\x04" + std::string(kPackageSize - 4, 'p'));
  // A stranger asks for the package on more connections than the server has room for...
  std::vector<SlowReader> asked;
  for (int i = 0; i < 260; ++i) {
    asked.push_back(SlowReader::ask(server, "GET /app/murel.apk HTTP/1.1\r\n\r\n"));
  }
  std::vector<SlowReader> readers;
  for (SlowReader& stranger : asked) {
    const NetResult<std::string> answer = stranger.read_some(1024, patience());
    if (answer && answer->starts_with("HTTP/1.1 200")) {
      readers.push_back(std::move(stranger));
    }
  }
  const Instant answered = steady_now();
  // ... and reads each at 3 KiB a second, quick enough to take every piece within its time.
  Thread trickle = Thread::start_essential("test-trickle", [&readers] {
    while (this_thread::sleep_for(500ms)) {
      for (SlowReader& reader : readers) {
        ignore_error(reader.read_some(1536, deadline_after(10ms)),
                     "one that has ended reads no more");
      }
    }
  });

  // The phone, at another address, is served all the same.
  const std::string phone =
      curl("/app/murel.apk", {"-o", path_text(installation.root() / "phone.apk"), "-w",
                              " %{http_code} %{size_download} %{time_total}"});
  fmt::print(
      "{} of the stranger's {} connections got in; the phone's answer, its size and "
      "seconds:{}\n",
      readers.size(), asked.size(), phone);
  EXPECT_THAT(phone, StartsWith(fmt::format(" 200 {} ", kPackageSize)));

  // The stranger's readers give up their places, so that it gets in again.
  EXPECT_TRUE(eventually([&] {
    TcpStream probe = must(TcpStream::connect(server, patience()));
    must(probe.write("GET /favicon.ico HTTP/1.1\r\n\r\n", patience()));
    const NetResult<std::string> answer = probe.read_some(1024, patience());
    return (answer && answer->starts_with("HTTP/1.1 204")) || !this_thread::sleep_for(100ms);
  }));
  fmt::print("the slow readers held their places for {:.1f} s\n",
             as_seconds(steady_now() - answered));
}

TEST_F(ImpatientLanUpload, UploadsThatTrickleGiveUpTheirPlacesToThePhone) {
  // As many as may upload at once, each sending a byte a second.
  std::vector<TcpStream> tricklers;
  for (int i = 0; i < 3; ++i) {
    tricklers.push_back(must(TcpStream::connect(server, patience())));
    must(tricklers.back().write(
        fmt::format("POST /api/upload?t={} HTTP/1.1\r\nContent-Length: 1000\r\n\r\n", token),
        patience()));
    EXPECT_EQ(next_upload_event()["phase"], "uploading");
  }
  Thread trickle = Thread::start_essential("test-trickle", [&tricklers] {
    while (this_thread::sleep_for(1s)) {
      for (TcpStream& trickler : tricklers) {
        ignore_error(trickler.write("x", patience()), "one that was given up may be closed");
      }
    }
  });

  const Instant start = steady_now();
  EXPECT_THAT(post("name=a.png&t=" + token, png_picture(), {"--max-time", "20"}), EndsWith(" 200"));
  fmt::print("the phone's upload was done {:.1f} s after the trickling ones began\n",
             as_seconds(steady_now() - start));
  trickle.request_stop();
  trickle.join();
  // Each was ended, and the page told that its upload failed.
  for (TcpStream& trickler : tricklers) {
    EXPECT_FALSE(trickler.read_some(4096, patience()));
  }
  const auto failed = [&] {
    return std::ranges::count(
        app.events().payloads(kUploadEvent),
        Json::object({{"phase", "error"}, {"token", token}, {"code", "lan_read_failed"}}));
  };
  constexpr std::string_view kGivenUp = "lan-upload gave up the upload from 127.0.0.1";
  // The phone's upload gets in as the last place is given up, so the page's event and the log line
  // of that one may still be on their way when it is done.
  EXPECT_TRUE(eventually([&] { return failed() >= 3 && count_of(app.log(), kGivenUp) >= 3; }));
  EXPECT_EQ(failed(), 3);
  EXPECT_EQ(count_of(app.log(), kGivenUp), 3U);
}

TEST_F(LanUpload, StrangersAskingForTheAppCannotFloodThePage) {
  constexpr std::string_view kAccessEvent = "murel://lan-apk-access";
  int asked = 0;
  const auto ask = [&] {
    TcpStream stranger = must(TcpStream::connect(server, patience()));
    must(stranger.write("GET /app/murel.apk HTTP/1.1\r\n\r\n", patience()));
    EXPECT_THAT(must(stranger.read_some(1024, patience())), StartsWith("HTTP/1.1 404"));
    ++asked;
  };
  const Instant start = steady_now();
  while (asked < 5000) {
    ask();
  }
  const double seconds = as_seconds(steady_now() - start);
  // Events go out before the answer that follows them.
  app.ok("lan_upload_stop", Json::object({{"token", ""}}));
  const size_t told = app.events().payloads(kAccessEvent).size();
  fmt::print("{} requests in {:.2f} s gave {} events to the page, {:.1f} a second\n", asked,
             seconds, told, static_cast<double>(told) / seconds);
  EXPECT_LE(told, static_cast<size_t>(seconds) + 1);

  // Once the spacing has passed the page hears again, and the log counts what it did not hear.
  EXPECT_TRUE(eventually([&] {
    ask();
    app.ok("lan_upload_stop", Json::object({{"token", ""}}));
    return app.events().payloads(kAccessEvent).size() > told;
  }));
  // What is held back when the flood stops is counted at exit.
  for (int i = 0; i < 10; ++i) {
    ask();
  }
  EXPECT_EQ(app.exit(), 0);
  uint64_t left_out = 0;
  const std::string log = app.log();
  for (const std::string_view line : split(log, '\n')) {
    if (const size_t at = line.find("left out ");
        at != std::string_view::npos && contains(line, std::string(kAccessEvent))) {
      left_out += parse_integer<uint64_t>(split(line.substr(at + 9), ' ').front()).value_or(0);
    }
  }
  EXPECT_EQ(app.events().payloads(kAccessEvent).size() + left_out, static_cast<size_t>(asked));
}

TEST_F(LanUpload, APhoneThatAsksForTheAppJustAfterAStrangerIsHeardAsTheSpacingEnds) {
  constexpr std::string_view kAccessEvent = "murel://lan-apk-access";
  TcpStream stranger = must(TcpStream::connect(server, patience()));
  must(stranger.write("GET /app/murel.apk HTTP/1.1\r\n\r\n", patience()));
  EXPECT_THAT(must(stranger.read_some(1024, patience())), StartsWith("HTTP/1.1 404"));
  EXPECT_THAT(curl("/app/murel.apk"), EndsWith(" 404"));

  const Json strangers = app.events().next(kAccessEvent).payload;
  const Json phones = app.events().next(kAccessEvent).payload;
  EXPECT_LT(strangers["at"].text(), phones["at"].text());
  EXPECT_EQ(phones["generation"], strangers["generation"]);
}

TEST_F(LanUpload, CloudsPackageIsOfferedWhenThereIsOneAndItsPageOtherwise) {
  const Json language = args(R"({"language":"en-US"})");
  EXPECT_EQ(app.ok("server_app_install_info", language)["url"], cloud.url("/d/mobile/"));

  cloud.on_json(
      "GET /client-version",
      R"({"version":{"versionName":"1.2","url":"https://a.invalid/m.apk","md5":"0123456789"}})");
  const Json offer = app.ok("server_app_install_info", language);
  EXPECT_EQ(offer["url"], "https://a.invalid/m.apk");
  EXPECT_EQ(offer["md5Short"], "01234567");
}

TEST_F(LanUpload, FirewallCommandsKnowBothPortsAndSayWhatTheyCannotDo) {
  const Json request = Json::object({{"interfaceId", session["interfaceId"]},
                                     {"protocols", Json::array({"tcp"})},
                                     {"expectedPlanFingerprint", ""}});
  const Json report = app.ok("firewall_preflight", request);
  EXPECT_EQ(report["tcp"]["port"], session["port"]);
  EXPECT_GT(report["udp"]["port"].as_u64(), 0U);
  // Wine has the policy object, but it answers no question.
  EXPECT_EQ(report["tcp"]["verdict"], "inspection_failed");
  if (!under_wine()) {
    EXPECT_EQ(report["diagnosticWarnings"], json(R"(["unsupported_platform"])"));
    EXPECT_EQ(app.error("firewall_repair_plan", request), "no_preflight");
  }
  EXPECT_EQ(app.ok("firewall_repair", request)["error"]["code"], "helper_incompatible");
}

TEST_F(LanUpload, ImageThroughTheBridgeTakesTheSameWay) {
  BridgeBoard board;
  BridgePhone phone(board);
  board.open_route(app);
  phone.hello();

  phone.send_image(bytes_of(png_picture()), "image/png");
  EXPECT_EQ(next_upload_event(),
            json(R"({"phase":"uploading","token":"","filename":"murel-usb.png"})"));
  EXPECT_EQ(next_upload_event()["basemap"]["source"], "mobile_app");

  phone.send_image(bytes_of("no picture"), "image/png");
  next_upload_event();
  EXPECT_EQ(next_upload_event(), json(R"({"phase":"error","token":"","filename":"murel-usb.png",)"
                                      R"("code":"basemap_unreadable_image"})"));
}

TEST_F(LanUpload, PairedPhoneIsToldThePort) {
  const Json pairing = app.ok("cursor_link_start");
  LanPhone phone(must(from_json<uint16_t>(pairing["port"])));
  EXPECT_EQ(phone.hello(pairing["token"].text())["uploadPort"], session["port"]);
}

TEST(LanUploadServer, TakesAnotherPortWhenItsOwnIsTakenAndTheHelperIsAskedAtStart) {
  const TcpListener taken = must(TcpListener::bind({kAnyAddress, 0}));
  Installation installation;
  installation.set_env("MUREL_LAN_PORT", fmt::format(" +{} ", taken.port()));
  const StandIn helper = installation.install_stand_in("murel-driver-helper.exe");
  HeadlessApp app(installation);

  EXPECT_EQ(app.exit(), 0);
  EXPECT_THAT(app.log(), HasSubstr("lan-upload server listening on 0.0.0.0:"));
  EXPECT_THAT(
      app.log(),
      Not(HasSubstr(fmt::format("lan-upload server listening on 0.0.0.0:{}", taken.port()))));
  EXPECT_THAT(helper.calls(), testing::ElementsAre(std::vector<std::string>{"status"}));
}

}  // namespace
}  // namespace murel::test
