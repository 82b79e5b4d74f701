#include "core/api/http_agent.h"

#include <gmock/gmock.h>

#include "tests/support/cloud/fake_cloud.h"

namespace murel::test {
namespace {

using testing::HasSubstr;
using testing::UnorderedElementsAre;

class Http : public testing::Test {
 protected:
  Result<FetchedReply> fetch(OutgoingRequest request, size_t limit = 1'000'000) {
    return agent.fetch(std::move(request), limit);
  }

  void redirect(const std::string& route, int status, const std::string& location) {
    server.on(route, {.status = status, .body = "moved", .headers = {{"Location", location}}});
  }

  FakeCloud server;
  HttpAgent agent{{.user_agent = "Murel/1", .time_limit = kPatience}};
};

TEST_F(Http, SendsWhatItIsGivenAndNoDefaultOfTheLibrary) {
  const std::string large(2'000'000, 'x');
  must(fetch({"PUT", server.url("/a/../b%2F?c=%20"), {{"X-Empty", ""}}, large}));
  const WireRequest put = server.last();
  EXPECT_EQ(put.target, "/a/../b%2F?c=%20");
  EXPECT_THAT(put.header_names(), UnorderedElementsAre("Host", "User-Agent", "Accept-Encoding",
                                                       "X-Empty", "Content-Length"));
  EXPECT_EQ(put.header("Accept-Encoding"), "gzip");
  EXPECT_EQ(put.header("User-Agent"), "Murel/1");
  EXPECT_TRUE(put.body == large);

  must(fetch({"POST", server.url("/")}));
  EXPECT_EQ(server.last().header("Content-Length"), "0");
  must(fetch({"DELETE", server.url("/")}));
  EXPECT_THAT(server.last("DELETE /").header_names(),
              UnorderedElementsAre("Host", "User-Agent", "Accept-Encoding"));
  EXPECT_EQ(server.connections_accepted(), 1);
}

TEST_F(Http, TheBodysFramingIsItsOwnWhateverTheHeadersSay) {
  for (const HeaderList& framing :
       std::vector<HeaderList>{{{"Content-Length", "1"}},
                               {{"content-length", "100"}, {"X-Kept", "yes"}},
                               {{"Transfer-Encoding", "chunked"}},
                               {{"TRANSFER-ENCODING", "gzip, chunked"}, {"Content-Length", "0"}}}) {
    must(fetch({"PUT", server.url("/put"), framing, "630 bytes of a picture"}));
    must(fetch({"GET", server.url("/next")}));
    const WireRequest put = server.last("PUT /put");
    EXPECT_EQ(put.body, "630 bytes of a picture");
    EXPECT_EQ(put.header("Content-Length"), "22");
    EXPECT_EQ(put.header("Transfer-Encoding"), std::nullopt);
    EXPECT_EQ(server.last().target, "/next");
  }
  EXPECT_EQ(server.requests().size(), 8U);
  EXPECT_EQ(server.last("PUT /put").header("X-Kept"), std::nullopt);
  EXPECT_EQ(server.requests("PUT /put")[1].header("X-Kept"), "yes");
}

TEST_F(Http, RefusesWhatCouldSmuggleARequestOrLeaveTheWeb) {
  const std::string url = server.url("/?secret");
  for (const OutgoingRequest& request :
       std::vector<OutgoingRequest>{{"GET / HTTP/1.1\r\n\r\nPUT", url},
                                    {"", url},
                                    {"PUT", url, {{"A: b\r\nC", "d"}}},
                                    {"PUT", url, {{"A", "b\r\nC: secret"}}},
                                    {"GET", url, {{"Accept-Language", "é"}}},
                                    {"GET", url + "\r\nA: b"},
                                    {"GET", url + '\0'},
                                    {"GET", url.substr(7)},
                                    {"GET", "file:///etc/passwd"},
                                    {"GET", ""}}) {
    EXPECT_THAT(error_of(fetch(request)),
                testing::AllOf(HasSubstr("invalid"), Not(HasSubstr("secret"))))
        << request.url;
  }
  EXPECT_EQ(server.connections_accepted(), 0);

  redirect("GET /away", 302, "file:///etc/passwd");
  EXPECT_THAT(error_of(fetch({.url = server.url("/away")})), HasSubstr("invalid URL"));
}

TEST_F(Http, ARedirectNeverMakesAGetOfAPutOrADelete) {
  struct Case {
    const char* method;
    int status;
    const char* arrives;
  };
  for (const auto& [method, status, arrives] :
       std::vector<Case>{{"POST", 302, "GET /new "},
                         {"POST", 303, "GET /new "},
                         {"POST", 307, "POST /new body"},
                         {"PUT", 301, "PUT /new body"},
                         {"DELETE", 302, "DELETE /new body"},
                         {"PUT", 303, "PUT /old body"},
                         {"DELETE", 304, "DELETE /old body"}}) {
    redirect(fmt::format("{} /old", method), status, "new");
    const FetchedReply reply = must(fetch({method, server.url("/old"), {}, "body"}));
    const WireRequest last = server.last();
    EXPECT_EQ(fmt::format("{} {} {}", last.method, last.target, last.body), arrives);
    EXPECT_EQ(reply.head.status == status, last.target == "/old");
  }
}

TEST_F(Http, FollowsFiveRedirectsWithoutTheCredential) {
  std::atomic<int> with_credential = 0;
  const HttpPeer chain([&](const WireRequest& request) {
    with_credential += request.header("Authorization") ? 1 : 0;
    const std::string next = request.target.substr(0, request.target.size() - 1);
    return next.empty() ? WireReply{.body = "end"}
                        : WireReply{.status = 302, .headers = {{"Location", next}}};
  });
  EXPECT_EQ(must(fetch({"GET", chain.origin() + "/12345", {{"Authorization", "Token t"}}})).body,
            "end");
  EXPECT_EQ(with_credential, 1);
  EXPECT_EQ(error_of(fetch({.url = chain.origin() + "/123456"})), "more than 5 redirects");

  redirect("GET /old", 302, server.url("/a%2Fb?sig=x%2By+z"));
  must(fetch({.url = server.url("/old")}));
  EXPECT_EQ(server.last().target, "/a%2Fb?sig=x%2By+z");
}

TEST_F(Http, TheLimitCountsDecodedBytes) {
  const Bytes hundred_thousand_as =
      from_hex("1f8b0800000000000203edc13101000000c2a0aceb5fc21a1e4001" + std::string(192, '0') +
               "af0687fae21ba0860100")
          .value();
  server.on("GET /", {.body = std::string(text_of(hundred_thousand_as)),
                      .headers = {{"Content-Encoding", "gzip"}}});
  EXPECT_TRUE(must(fetch({.url = server.url("/")}, 100'000)).body == std::string(100'000, 'a'));
  EXPECT_EQ(error_of(must(fetch({.url = server.url("/")}, 99'999)).body),
            "the body is longer than 99999 bytes");
}

TEST_F(Http, GivesUpAtTheTimeLimit) {
  server.on("GET /", {.body = "part", .ending = WireReply::Ending::stalls});
  HttpAgent hasty({.time_limit = 100ms});
  // On a slow machine not even the status arrives in time.
  const Result<FetchedReply> reply = hasty.fetch({.url = server.url("/")}, 100);
  EXPECT_THAT(reply ? error_of(reply->body) : reply.error(), testing::ContainsRegex("time"));
}

TEST_F(Http, ADownloadTakesAsLongAsItsBodyKeepsComingAndEndsWhenItStopsOrCrawls) {
  using enum WireReply::Trickle;
  server.on("GET /slow", {.body = "abcdef", .byte_pause = 40ms});
  const auto download = [&](const char* path, const PaceLimits& pace) {
    HttpAgent hasty({.time_limit = 100ms, .download_pace = pace});
    // Before its status, the whole reply fails.
    const Result<FetchedReply> reply = hasty.fetch(
        {.url = server.url(path), .patience = DownloadPatience::while_bytes_arrive}, 100);
    return reply ? reply->body : fail(reply.error());
  };
  EXPECT_EQ(must(download("/slow", {.least_bytes_per_second = 1, .longest_pause = kPatience})),
            "abcdef");

  const PaceLimits idle{
      .least_bytes_per_second = 1, .most_behind = kPatience, .longest_pause = 300ms};
  const PaceLimits crawls{
      .least_bytes_per_second = 1024, .most_behind = 600ms, .longest_pause = kPatience};
  struct Case {
    WireReply reply;
    PaceLimits limits;
    const char* reason;
  };
  for (const auto& [reply, limits, reason] : std::vector<Case>{
           {{.body = "part", .ending = WireReply::Ending::stalls}, idle, "no byte moved for 0.3 s"},
           // Neither header lines nor interim replies are any of the body.
           {{.byte_pause = 100ms, .trickle = header_lines}, idle, "no byte moved for 0.3 s"},
           {{.byte_pause = 100ms, .trickle = interim_replies}, idle, "no byte moved for 0.3 s"},
           {{.body = std::string(1000, 'x'), .byte_pause = 100ms},
            crawls,
            "it fell 0.6 s behind 1024 bytes a second"}}) {
    server.on("GET /trickle", reply);
    EXPECT_EQ(error_of(download("/trickle", limits)), reason);
  }
}

TEST(RootCertificates, AreCarriedInTheProgram) {
  EXPECT_GT(bundled_root_certificates().size(), 100'000U);
  EXPECT_TRUE(bundled_root_certificates().starts_with("-----BEGIN CERTIFICATE-----"));
}

}  // namespace
}  // namespace murel::test
