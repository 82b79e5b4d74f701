#include <gmock/gmock.h>

#include "base/text.h"
#include "core/api/http_agent.h"
#include "tests/support/cloud/app_cloud.h"
#include "tests/support/headless/headless_app.h"

namespace murel::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

const Json kEnglish = args(R"({"language":"en"})");
const Json kAda = args(R"({"username":"ada","password":"secret-word","language":"en"})");

class Account : public testing::Test {
 protected:
  Installation installation;
  AppCloud cloud{installation};
};

TEST_F(Account, LivesFromAnonymousThroughSignInToSignOut) {
  HeadlessApp app(installation);
  EXPECT_EQ(
      app.ok("session_me", kEnglish).dump(),
      R"({"identityType":"none","subjectId":null,"user":null,"expiresAt":null,"mergeStatus":null})");
  EXPECT_TRUE(cloud.requests("GET /auth/*").empty());

  const Json anonymous = app.ok("session_ensure", kEnglish);
  EXPECT_EQ(anonymous["identityType"], "anonymous");
  EXPECT_EQ(app.ok("session_ensure", kEnglish), anonymous);
  EXPECT_TRUE(cloud.last("POST /auth/anonymous").header("X-Murel-Signature"));
  app.ok("profile_create", args(R"({"config":{},"language":"en"})"));

  const Json registered = app.ok("auth_register_username", kAda);
  EXPECT_EQ(registered["user"].dump(),
            R"({"id":7,"username":"ada","email":"","hasPassword":true})");
  EXPECT_EQ(registered["mergeStatus"].dump(),
            R"({"status":"merged","mergedProfiles":1,"mergedBasemaps":0,"mergedMobileTokens":0})");
  EXPECT_EQ(app.ok("session_current")["subjectId"], registered["subjectId"]);

  const Json change =
      args(R"({"oldPassword":"secret-word","newPassword":"secret-new","language":"en"})");
  EXPECT_EQ(app.ok("auth_change_password", change)["mergeStatus"], nullptr);
  EXPECT_EQ(app.ok("session_me", kEnglish)["user"]["username"], "ada");

  const Json signed_out = app.ok("auth_logout", kEnglish);
  EXPECT_EQ(signed_out["identityType"], "anonymous");
  EXPECT_NE(signed_out["subjectId"], anonymous["subjectId"]);
  EXPECT_THAT(cloud.last("POST /auth/logout").header("Authorization").value(),
              StartsWith("Token "));
  EXPECT_EQ(
      app.error("auth_change_password", change).dump(),
      R"({"code":"user_token_required","developerMessage":null,"status":null,"traceId":null})");
  EXPECT_EQ(app.error("auth_login_username", kAda)["code"], "invalid_credentials");
  EXPECT_EQ(app.ok("session_current"), signed_out);

  EXPECT_EQ(app.exit(), 0);
  EXPECT_THAT(app.log(), HasSubstr("boot: api client ready elapsed_ms="));
  EXPECT_THAT(app.log(), Not(HasSubstr("secret-")));
}

TEST_F(Account, OnlyAReplacedSessionSignsTheUserOutOfAProfileCall) {
  HeadlessApp app(installation);
  app.ok("auth_register_username", kAda);

  cloud.on("GET /profiles", {.status = 401});
  EXPECT_EQ(app.error("profiles_list", kEnglish)["code"], "not_authenticated");
  EXPECT_EQ(app.ok("session_current")["identityType"], "user");
  EXPECT_TRUE(app.events().payloads("murel://session").empty());

  cloud.replace_user_sessions();
  EXPECT_EQ(app.error("profiles_list", kEnglish)["code"], "desktop_session_replaced");
  EXPECT_THAT(app.events().payloads("murel://session"),
              testing::ElementsAre(json(R"({"type":"desktopSessionReplaced"})")));
  EXPECT_EQ(app.ok("session_current")["identityType"], "none");
  EXPECT_EQ(app.ok("auth_login_username", kAda)["identityType"], "user");
}

TEST_F(Account, EachCommandSendsItsOwnRequest) {
  installation.set_env("MUREL_API_BASE_URL", " " + cloud.base_url() + "// ");
  installation.set_env("MUREL_DIST_AREA", " -12 ");
  HeadlessApp app(installation);
  app.ok("auth_register_username", kAda);
  const WireRequest first = cloud.last("POST /auth/register/username");
  const std::string install_id(first.json()["installId"].text());
  EXPECT_EQ(
      text_of(from_base64(first.header("X-Murel-Client-Info").value(), Base64::url_safe).value()),
      R"({"install_id":")" + install_id +
          R"(","client_type":"desktop","platform":"windows","os_version":"","app_version":"0.10.2803",)"
          R"("app_channel":"zq","device_name":"Murel Desktop","language":"en","dist_area":-12})");

  const std::string descriptor =
      R"({"installId":")" + install_id +
      R"(","clientType":"desktop","platform":"windows","osVersion":"","appVersion":"0.10.2803",)"
      R"("appChannel":"zq","deviceName":"Murel Desktop","model":"Murel Desktop","language":"en")";
  const Json all = args(
      R"({"email":"e","purpose":"p","code":"c","token":"t","newPassword":"n","language":"en"})");
  struct Case {
    const char* command;
    std::string path;
    std::string body;
    bool as_user = false;
  };
  for (const Case& expected : std::vector<Case>{
           {"auth_bind_email", "/auth/bind-email", descriptor + R"(,"email":"e","code":"c"})",
            true},
           {"auth_set_password", "/auth/password/set", R"({"newPassword":"n"})", true},
           {"auth_send_email_code", "/auth/email-code/send",
            descriptor + R"(,"email":"e","purpose":"p"})"},
           {"auth_password_reset_request", "/auth/password-reset/request",
            descriptor + R"(,"email":"e"})"},
           {"auth_password_reset_confirm", "/auth/password-reset/confirm",
            R"({"token":"t","newPassword":"n"})"},
           {"session_bootstrap", "/bootstrap", descriptor + "}"},
           {"auth_login_email", "/auth/login/email",
            descriptor + R"(,"email":"e","code":"c","anonymousToken":""})"},
           {"auth_register_email", "/auth/register/email",
            descriptor +
                R"(,"email":"e","code":"c","username":"","password":"","anonymousToken":""})"}}) {
    SCOPED_TRACE(expected.command);
    const std::string route = "POST " + expected.path;
    cloud.on_json(route,
                  R"({"token":"t","signingSecret":"s","user":{"id":1},"api":{},"security":{}})");
    app.ok(expected.command, all);
    EXPECT_EQ(cloud.last(route).body, expected.body);
    EXPECT_EQ(cloud.last(route).header("Authorization").has_value(), expected.as_user);
  }
  EXPECT_THAT(app.error("session_ensure", args("[]")).text(),
              HasSubstr("struct LanguageArgs with 1 element"));
}

TEST_F(Account, ASilentServiceHoldsUpNeitherOtherCommandsNorTheExit) {
  cloud.on("GET /profiles", {.ending = WireReply::Ending::never_begins});
  HeadlessApp app(installation);
  std::vector<int> waiting;
  while (waiting.size() < 8) {
    waiting.push_back(app.send("profiles_list", kEnglish));
  }
  ASSERT_TRUE(eventually([&] { return cloud.requests("GET /profiles").size() == waiting.size(); }));

  app.ok("runtime_engine_start");
  app.ok("runtime_engine_key", json(R"({"keyName":"KEYCODE_A","source":"keyboard","down":false})"));
  EXPECT_EQ(app.ok("session_ensure", kEnglish)["identityType"], "anonymous");
  // Closed by the player: the end of the input would give each call its own reply first.
  app.send("plugin:window|close");
  EXPECT_EQ(app.wait_for_exit(), 0);
  for (const int call : waiting) {
    EXPECT_EQ(error_of(app.reply(call))["developerMessage"], "the application is exiting");
  }
}

// Runs a server until it is destroyed, and waits for the line with which it reports that it is
// ready.
class Server {
 public:
  Server(const ProcessOptions& options, std::string_view ready)
      : process_(must(Process::spawn(options))) {
    EXPECT_TRUE(eventually([&] {
      must(process_.wait(steady_now(),
                         [&](Process::Stream, std::string_view bytes) { output_ += bytes; }));
      return contains(output_, ready) && output_.ends_with('\n');
    })) << output_;
    output_.erase(0, output_.find(ready));
  }
  ~Server() { process_.kill(); }

  std::string ready_line() const { return std::string(trim(split(output_, '\n').front())); }

 private:
  Process process_;
  std::string output_;
};

// A session bus of its own, with an unlocked Secret Service on it.
class KeyRing {
 public:
  explicit KeyRing(Installation& installation)
      : bus_({.program = "dbus-daemon",
              .arguments = {"--print-address", "--config-file",
                            path_text(installation.root().write("bus.conf", kBusConfig))}},
             "unix:"),
        daemon_(must(Process::spawn(
            {.program = "gnome-keyring-daemon",
             .arguments = {"--foreground", "--unlock", "--components=secrets"},
             .environment = {{"DBUS_SESSION_BUS_ADDRESS", bus_.ready_line()},
                             {"XDG_DATA_HOME", path_text(installation.root() / "key-ring")},
                             {"XDG_RUNTIME_DIR", path_text(installation.root().path())},
                             {"HOME", path_text(installation.root().path())}},
             .pipe_input = true}))) {
    must(daemon_.write_input("password"));
    daemon_.close_input();
    EXPECT_TRUE(eventually([&] { return has_default_collection(); }));
    installation.set_env("DBUS_SESSION_BUS_ADDRESS", bus_.ready_line());
    // ThreadSanitizer cannot see GLib's locks, and would report the bus thread's every allocation.
    installation.set_env("TSAN_OPTIONS", "halt_on_error=1 ignore_interceptors_accesses=1");
  }
  ~KeyRing() { daemon_.kill(); }

 private:
  static constexpr const char* kBusConfig = R"(<busconfig><listen>unix:tmpdir=/tmp</listen>
    <policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy>
    </busconfig>)";

  bool has_default_collection() const {
    Process query = must(Process::spawn(
        {.program = "dbus-send",
         .arguments = {"--bus=" + bus_.ready_line(), "--print-reply",
                       "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets/aliases/default",
                       "org.freedesktop.DBus.Properties.Get",
                       "string:org.freedesktop.Secret.Collection", "string:Locked"}}));
    return must(query.wait(patience())) == 0;
  }

  Server bus_;
  Process daemon_;
};

TEST_F(Account, CredentialsSurviveARestartInTheSystemsStore) {
  std::optional<KeyRing> key_ring;
  if (!under_wine()) {
    key_ring.emplace(installation);
  }
  const Json subject = HeadlessApp(installation).ok("auth_register_username", kAda)["subjectId"];
  {
    HeadlessApp second_run(installation);
    EXPECT_EQ(second_run.ok("session_current")["subjectId"], subject);
    EXPECT_EQ(second_run.ok("session_ensure", kEnglish)["user"]["username"], "ada");
    second_run.ok("auth_logout", kEnglish);
  }
  EXPECT_EQ(HeadlessApp(installation).ok("session_current")["identityType"], "anonymous");
  EXPECT_EQ(cloud.last("POST /auth/anonymous").json()["installId"],
            cloud.last("POST /auth/register/username").json()["installId"]);
}

TEST_F(Account, WithoutAStoreCredentialsLastForOneRun) {
  if (under_wine()) {
    GTEST_SKIP() << "the Credential Manager cannot be taken away";
  }
  HeadlessApp app(installation);
  app.ok("auth_register_username", kAda);
  EXPECT_EQ(app.ok("session_me", kEnglish)["identityType"], "user");
  EXPECT_EQ(app.exit(), 0);
  EXPECT_THAT(app.log(),
              HasSubstr("WARN murel_core::api::session: keyring entry user unavailable: "));
  EXPECT_EQ(HeadlessApp(installation).ok("session_current")["identityType"], "none");
}

TEST_F(Account, ACertificateOutsideTheRootSetIsRefused) {
  const std::string key = path_text(installation.root() / "key.pem");
  const std::string certificate = path_text(installation.root() / "certificate.pem");
  Process request = must(Process::spawn(
      {.program = "openssl",
       .arguments = {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                     "-nodes", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                     "-keyout", key, "-out", certificate}}));
  ASSERT_EQ(must(request.wait(patience())), 0);
  const Server server({.program = "openssl",
                       .arguments = {"s_server", "-www", "-accept", "127.0.0.1:0", "-key", key,
                                     "-cert", certificate}},
                      "ACCEPT");
  const std::string port(split(server.ready_line(), ':').back());

  // The server is sound: an agent that has this root reaches it, by its name only.
  const std::string root = must(read_file(certificate));
  HttpAgent trusting({.root_certificates = root});
  EXPECT_EQ(must(trusting.fetch({.url = "https://localhost:" + port}, 100'000)).head.status, 200);
  EXPECT_FALSE(trusting.fetch({.url = "https://127.0.0.1:" + port}, 100'000));

  installation.set_env("MUREL_API_BASE_URL", "https://localhost:" + port);
  // That the system trusts it must not help.
  installation.set_env("SSL_CERT_FILE", certificate);
  installation.set_env("CURL_CA_BUNDLE", certificate);

  const Json error = HeadlessApp(installation).error("profiles_list", kEnglish);
  EXPECT_EQ(error["code"], "network_error");
  EXPECT_THAT(error["developerMessage"].text(),
              HasSubstr(under_wine() ? "CERT_TRUST_IS_UNTRUSTED_ROOT" : "self-signed certificate"));
}

}  // namespace
}  // namespace murel::test
