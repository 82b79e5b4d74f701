#include <gmock/gmock.h>

#include <regex>

#include "base/crypto.h"
#include "base/numbers.h"
#include "base/text.h"
#include "tests/support/cloud/app_cloud.h"
#include "tests/support/headless/headless_app.h"
#include "tests/support/stand_in/stand_in.h"

namespace murel::test {
namespace {

std::string update_download_request(std::string_view url, size_t size, std::string_view md5) {
  return fmt::format(
      R"({{"id":"update","cmd":"app_update_download","payload":{{"args":["2.0",{},{},{}]}}}})"
      "\n",
      Json(url).dump(), size, Json(md5).dump());
}

std::string md5_of(std::string_view bytes) {
  Hasher hasher(HashAlgorithm::md5);
  hasher.update(bytes_of(bytes));
  return to_hex(hasher.finish());
}

// The update's events that tell its end, in their order.
std::vector<Json> update_ends(std::string_view output) {
  std::vector<Json> ends;
  for (size_t start = 0, end = 0; (end = output.find('\n', start)) != std::string_view::npos;
       start = end + 1) {
    const std::string_view line = output.substr(start, end - start);
    if (line.find(R"("event":"murel://app-update")") == std::string_view::npos) {
      continue;
    }
    const Json event = must(Json::parse_verbatim(line));
    if (event["payload"]["kind"] != "progress") {
      ends.push_back(event["payload"]);
    }
  }
  return ends;
}

// With the input ended and replies unread, a reader that falls behind is given up at its allowance,
// not once the calls still out end by their own limits: a cloud that never answers, a download that
// keeps its pace. Giving it up ends those calls, and what they owed is counted among the replies
// not given.
TEST(HeadlessInputEnd, AReaderThatFallsBehindIsGivenUpAtItsAllowanceWhateverCallsAreOut) {
  constexpr int kPictures = 3;
  // Far below what the calls take by their own limits: 15 s for the cloud, minutes for the
  // download.
  constexpr Duration kCallsOwnEnd = 12s;
  Installation installation;
  installation.set_env("MUREL_STDOUT_SLOW_SECONDS", "3");
  AppCloud cloud(installation);
  cloud.on("POST /auth/anonymous", {.ending = WireReply::Ending::never_begins});
  // About 2 KB a second, above the download's least pace.
  cloud.on("GET /slow-setup", {.body = std::string(200'000, 'x'), .byte_pause = 500us});
  const struct {
    const char* call;
    std::string request;
  } calls[] = {
      {"a session from a cloud that never answers",
       R"({"id":"session","cmd":"session_ensure","payload":{"args":{"language":"en-US"}}})"
       "\n"},
      {"an update's download that keeps its pace",
       update_download_request(cloud.url("/slow-setup"), 200'000, "00")},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.call);
    ProcessOptions command = with_unread_stream(
        installation.command("murel-headless"),
        installation.root() / fmt::format("output-{}", &call - calls), Process::Stream::output);
    command.pipe_input = true;
    Process app = must(Process::spawn(command));
    // The call first, so that a reply that it gives at once goes into the pipe.
    must(app.write_input(call.request + picture_requests(kPictures)));
    const EndedAfterInput ended = close_input_and_run_to_end(app);
    EXPECT_GE(ended.after_input, 3s);
    EXPECT_LT(ended.after_input, kCallsOwnEnd);
    EXPECT_EQ(ended.exit_code, 1);
    // The pipe holds less than one picture; the call's own reply, or the download's end, is the
    // fourth.
    EXPECT_THAT(
        ended.errors,
        testing::HasSubstr("ERROR murel_lib::headless: standard output is given up: it fell 3 s "
                           "behind 4096 bytes a second; 4 replies were not given\n"));
  }
}

// An update's download goes on after its reply, and tells its end as an event. The end of the
// input comes before it, and the program waits for it as for a reply, within the download's own
// limits: the reader hears how it ended, and the installer that it brought is started. The reader
// that stops reading while only the download's progress waits for it is not judged for it, and so
// hears the end once it reads again.
TEST(HeadlessInputEnd, AnUpdateThatTheInputsEndComesBeforeIsWaitedForAndItsEndIsTold) {
  Installation installation;
  installation.set_env("MUREL_STDOUT_SLOW_SECONDS", "3");
  installation.set_env("MUREL_DOWNLOAD_IDLE_SECONDS", "5");
  // Before the cloud, whose thread may still be reading it as the cloud goes.
  const std::string program =
      must(read_file(installation.install_stand_in("installer.exe").path()));
  AppCloud cloud(installation);
  const Path installer = installation.root().folders().temp / "Murel-2.0-setup.exe";
  cloud.on("GET /slow-setup", [&](const WireRequest&) {
    this_thread::sleep_for(1500ms);
    return WireReply{.body = program};
  });
  // Each piece of it that arrives is an event: far more than the pipe holds.
  constexpr size_t kStallsAfter = size_t{50} * 1024 * 1024;
  cloud.on("GET /stalling-setup",
           {.body = std::string(kStallsAfter, 'x'), .ending = WireReply::Ending::stalls});
  const struct {
    const char* download;
    std::string request;
    bool reads_once_failed;
    const char* kind;
    const char* code;
  } downloads[] = {
      {"of a good installer that begins 1.5 s later",
       update_download_request(cloud.url("/slow-setup"), program.size(), md5_of(program)), false,
       "done", ""},
      {"with a wrong digest that begins 1.5 s later",
       update_download_request(cloud.url("/slow-setup"), program.size(), md5_of("other")), false,
       "error", "update_md5_mismatch"},
      {"that stalls, read only once it has failed, 5 s after",
       update_download_request(cloud.url("/stalling-setup"), kStallsAfter + 1, md5_of("other")),
       true, "error", "update_download_failed"},
  };
  for (const auto& download : downloads) {
    SCOPED_TRACE(download.download);
    ProcessOptions command = installation.command("murel-headless");
    command.pipe_input = true;
    Process app = must(Process::spawn(command));
    must(app.write_input(download.request));
    app.close_input();
    if (download.reads_once_failed) {
      ASSERT_TRUE(eventually(
          [&] { return count_of(installation.log_file_text(), "update download failed") > 0; }));
    }
    const auto [exit_code, output, errors] = run_to_end(app);
    EXPECT_EQ(exit_code, 0) << errors;
    const std::vector<Json> ends = update_ends(output);
    ASSERT_EQ(ends.size(), 1U) << output.substr(0, 2000);
    EXPECT_EQ(ends[0]["kind"], download.kind);
    EXPECT_EQ(ends[0]["code"], download.code);
    if (std::string_view(download.kind) == "done") {
      EXPECT_TRUE(eventually([&] { return read_file(StandIn::calls_file(installer)) == "[]\n"; }));
    }
  }
}

// A blank line is no request: it gets no reply, and is not counted as one not taken.
TEST(HeadlessInputEnd, BlankLinesGetNoReply) {
  const Installation installation;
  ProcessOptions command = installation.command("murel-headless");
  command.pipe_input = true;
  Process app = must(Process::spawn(command));
  must(
      app.write_input("\n \t\r\n"
                      R"({"id":1,"cmd":"app_version"})"
                      "\n\n\r\n"));
  app.close_input();
  const auto [exit_code, output, errors] = run_to_end(app);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(count_of(output, R"({"id":)"), 1U) << output;
  EXPECT_EQ(count_of(output, "invalid request"), 0U) << output;
}

}  // namespace
}  // namespace murel::test
