#include <gmock/gmock.h>

#include <fstream>
#include <regex>

#include "base/numbers.h"
#include "pal/socket.h"
#include "tests/support/board/bridge_board.h"
#include "tests/support/cloud/app_cloud.h"
#include "tests/support/headless/headless_app.h"

namespace murel::test {
namespace {

using testing::EndsWith;

std::string app_version_requests(int count) {
  std::string requests;
  for (int id = 1; id <= count; ++id) {
    requests += fmt::format(R"({{"id":{},"cmd":"app_version"}})"
                            "\n",
                            id);
  }
  return requests;
}

// The ids of the replies, in their order.
std::vector<std::string> reply_ids(std::string_view output) {
  std::vector<std::string> ids;
  constexpr std::string_view kReply = R"({"id":)";
  for (size_t at = output.find(kReply); at != std::string_view::npos;
       at = output.find(kReply, at + 1)) {
    if (at == 0 || output[at - 1] == '\n') {
      const size_t start = at + kReply.size();
      ids.emplace_back(output.substr(start, output.find(',', start) - start));
    }
  }
  return ids;
}

// Once its input has ended, the program waits for a reader that reads for as long as it takes.
TEST(HeadlessOutput, AReaderThatReadsGetsEveryReplyAfterTheEndOfTheInputHoweverLongItTakes) {
  constexpr double kUnlimited = 0;
  const struct {
    const char* reader;
    std::string requests;
    size_t replies;
    Duration pause;
    double bytes_per_second;
    size_t waits_told;
  } readers[] = {
      {"reads 100 KB a second", app_version_requests(20'000), 20'000, 0s, 1e5, 0},
      {"reads 2 MB a second, of replies far more than may wait", picture_requests(10), 10, 0s, 2e6,
       0},
      {"starts reading 4 s after the end of the input, once requests wait", picture_requests(20),
       20, 4s, kUnlimited, 1},
  };
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.reader);
    Installation installation;
    installation.set_env("MUREL_STDOUT_SLOW_SECONDS", "10");
    ProcessOptions command = installation.command("murel-headless");
    command.pipe_input = true;
    Process app = must(Process::spawn(command));
    // The input waits as behind a full pipe, so it is written beside the test.
    Instant input_ended = kNever;
    Thread input = Thread::start_essential("test-input", [&] {
      must(app.write_input(reader.requests));
      app.close_input();
      input_ended = steady_now();
    });
    if (reader.pause > 0s) {
      input.join();
      this_thread::sleep_until(input_ended + reader.pause);
      // However slowly the replies fill their room, the reader comes to requests that wait.
      if (reader.waits_told > 0) {
        ASSERT_TRUE(eventually([&] {
          return count_of(installation.log_file_text(),
                          "standard output is not read: requests wait") > 0;
        }));
      }
    }
    const Instant began = steady_now();
    std::string output;
    const std::optional<int> exit_code = must(app.wait(
        deadline_after(kPatience * 2), [&](Process::Stream stream, std::string_view bytes) {
          if (stream != Process::Stream::output) {
            return;
          }
          output += bytes;
          if (reader.bytes_per_second != kUnlimited) {
            this_thread::sleep_until(
                began + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(
                            static_cast<double>(output.size()) / reader.bytes_per_second)));
          }
        }));
    if (!exit_code) {
      app.kill();
    }
    input.join();
    fmt::print("{} MB of replies read in {:.1f} s\n", static_cast<double>(output.size()) / 1e6,
               as_seconds(steady_now() - began));
    EXPECT_EQ(exit_code, 0);
    const std::vector<std::string> ids = reply_ids(output);
    ASSERT_EQ(ids.size(), reader.replies);
    for (size_t id = 1; id <= reader.replies; ++id) {
      ASSERT_EQ(ids[id - 1], std::to_string(id));
    }
    // A reader that keeps reading is not told of as one that does not.
    const std::string log = installation.log_file_text();
    EXPECT_EQ(count_of(log, "standard output is not read: requests wait"), reader.waits_told);
    EXPECT_EQ(count_of(log, "standard output is read again after"), reader.waits_told);
  }
}

// With replies of about 16 MB waiting unread and the input ended, the program gives the reader up
// once it falls the allowance behind the least pace, and says what it could not give: whether the
// input ends before the wait for the reader is told of or after, and whatever blank lines it has.
TEST(HeadlessOutput, AReaderThatStopsReadingIsGivenUpByThePaceRuleAndWhatItLostIsCounted) {
  constexpr int kPictures = 20;
  // Blank lines only far beyond the requests that are taken before the reader is given up, so
  // that none is answered.
  std::string loose;
  int lines = 0;
  for (const char c : picture_requests(kPictures)) {
    loose += c;
    if (c == '\n' && ++lines >= kPictures / 2) {
      loose += " \r\n\t\n";
    }
  }
  loose.resize(loose.rfind('}') + 1);
  const struct {
    const char* input;
    std::string requests;
    bool ends_once_told;
  } inputs[] = {
      {"ends at once", picture_requests(kPictures), false},
      {"ends at once, with blank lines and no line end after the last", loose, false},
      {"ends once the wait has been told of", picture_requests(kPictures), true},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.input);
    Installation installation;
    installation.set_env("MUREL_STDOUT_SLOW_SECONDS", "3");
    ProcessOptions command =
        with_unread_stream(installation.command("murel-headless"), installation.root() / "output",
                           Process::Stream::output);
    command.pipe_input = true;
    Process app = must(Process::spawn(command));
    must(app.write_input(input.requests));
    if (input.ends_once_told) {
      ASSERT_TRUE(eventually([&] {
        return count_of(installation.log_file_text(), "standard output is not read: requests wait");
      }));
    }
    const EndedAfterInput ended = close_input_and_run_to_end(app);
    EXPECT_GE(ended.after_input, 3s);
    EXPECT_NE(ended.exit_code, 0);
    EXPECT_NE(ended.exit_code, std::nullopt);
    std::smatch found;
    ASSERT_TRUE(std::regex_search(
        ended.errors, found,
        std::regex(
            "ERROR murel_lib::headless: standard output is given up: it fell 3 s behind 4096 "
            "bytes a second; ([0-9]+) replies were not given, and ([0-9]+) requests were "
            "not taken\n")))
        << ended.errors;
    const int lost =
        parse_integer<int>(found[1].str()).value() + parse_integer<int>(found[2].str()).value();
    // The pipe holds less than one picture, and the one begun is not given.
    EXPECT_EQ(lost, kPictures);
    EXPECT_THAT(installation.log_file_text(), EndsWith("exit: every thread has ended\n"));
  }
}

// A reader that goes, or a standard output that takes nothing, ends the taking of requests at the
// first write that fails: the pictures asked for after it are not drawn, and what was lost is
// told.
TEST(HeadlessOutput, AReaderThatGoesEndsTheTakingOfRequestsAndTheRunIsNoSuccess) {
  constexpr int kPictures = 50;
  const struct {
    const char* reader;
    const char* output;
  } readers[] = {
      {"takes less than a reply and goes", R"(| head -c 100000 >/dev/null)"},
      {"is a full disk", R"(>/dev/full)"},
  };
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.reader);
    Installation installation;
    ProcessOptions command = installation.command("murel-headless");
    std::vector<std::string> arguments{
        "-c",
        fmt::format(R"(status=$( {{ {{ "$@" 3>&-; echo $? >&3; }} {}; }} 3>&1 ) && exit "$status")",
                    reader.output),
        "sh", path_text(command.program)};
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    command.program = "sh";
    command.arguments = std::move(arguments);
    command.pipe_input = true;
    Process app = must(Process::spawn(command));
    // The program may end before it has read them all.
    ignore_error(app.write_input(picture_requests(kPictures)), "the program has ended");
    app.close_input();
    const auto [exit_code, output, errors] = run_to_end(app);
    EXPECT_EQ(exit_code, 1);
    std::smatch found;
    ASSERT_TRUE(std::regex_search(
        errors, found,
        std::regex("ERROR murel_lib::headless: standard output is given up: a write to it failed; "
                   "([0-9]+) replies were not given(, and ([0-9]+) requests were not taken)?\n")))
        << errors;
    const int not_given = parse_integer<int>(found[1].str()).value();
    // Those that it had read by then; a full disk may fail the first event before any.
    const int not_taken = found[3].matched ? parse_integer<int>(found[3].str()).value() : 0;
    fmt::print("{} replies were not given, and {} requests not taken\n", not_given, not_taken);
    // No picture went out whole, and beyond those that fill the room for replies, none is drawn.
    EXPECT_LE(not_given, 10);
    EXPECT_LE(not_given + not_taken, kPictures);
  }
}

// A reader that pauses again and again while its input stays open holds requests up each time,
// and the wait costs no processor, also once the log's budget no longer lets it be told of.
TEST(HeadlessOutput, AReaderThatPausesAgainAndAgainCostsNoProcessorWhileRequestsWait) {
  constexpr int kPauses = 6;
  // The log's budget tells of four waits in a minute.
  constexpr int kToldPauses = 4;
  constexpr int kLinesBetweenPauses = 6;
  constexpr int kPictures = kPauses * kLinesBetweenPauses + 10;
  constexpr Duration kPause = 3s;
  // Measured once the program has drawn what may wait for the reader, which on a slow build takes
  // seconds of processor of its own; a wait that spins never gets there.
  constexpr Duration kQuietSlice = 200ms;
  constexpr double kQuietSliceCost = 0.02;
  constexpr Duration kMeasured = 1500ms;
  Installation installation;
  ProcessOptions command = installation.command("murel-headless");
  command.pipe_input = true;
  Process app = must(Process::spawn(command));
  Thread input = Thread::start_essential(
      "test-input", [&] { must(app.write_input(picture_requests(kPictures))); });
  std::string output;
  size_t lines = 0;
  int pauses = 0;
  double untold_waits_cost = 0;
  const std::optional<int> exit_code = must(
      app.wait(deadline_after(kPatience * 2), [&](Process::Stream stream, std::string_view bytes) {
        if (stream != Process::Stream::output) {
          return;
        }
        output += bytes;
        lines += std::ranges::count(bytes, '\n');
        if (pauses == kPauses || lines < static_cast<size_t>(pauses + 1) * kLinesBetweenPauses) {
          return;
        }
        ++pauses;
        const Instant paused = steady_now();
        if (!under_wine()) {
          const bool quiet = eventually([&] {
            const double before = processor_seconds(app.id());
            this_thread::sleep_for(kQuietSlice);
            return processor_seconds(app.id()) - before < kQuietSliceCost;
          });
          const double before = processor_seconds(app.id());
          this_thread::sleep_for(kMeasured);
          const double cost = processor_seconds(app.id()) - before;
          fmt::print(
              "pause {} {} after {:.1f} s, and cost {:.2f} s of processor in the {:.1f} s "
              "after\n",
              pauses, quiet ? "was quiet" : "was never quiet",
              as_seconds(steady_now() - paused - kMeasured), cost, as_seconds(kMeasured));
          EXPECT_TRUE(quiet) << "pause " << pauses;
          untold_waits_cost += pauses > kToldPauses ? cost : 0;
        }
        // Long enough for a wait that is told of to be told.
        this_thread::sleep_until(std::max(paused + kPause, steady_now()));
        if (pauses == kPauses) {
          input.join();
          app.close_input();
        }
      }));
  if (!exit_code) {
    app.kill();
  }
  input.join();
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(pauses, kPauses);
  EXPECT_EQ(reply_ids(output).size(), size_t{kPictures});
  EXPECT_LT(untold_waits_cost, 0.25);
  EXPECT_EQ(count_of(installation.log_file_text(), "standard output is not read: requests wait"),
            size_t{kToldPauses});
}

// A launcher that stops reading while an update's progress waits for it, far more than the pipe
// holds, is not judged for the events, but the download's end is owed to it as a reply is: left
// unread, it is counted among the replies not given, and the run is no success.
TEST(HeadlessOutput, AnUpdatesEndLeftUnreadBehindItsProgressIsAReplyNotGiven) {
  Installation installation;
  installation.set_env("MUREL_STDOUT_SLOW_SECONDS", "3");
  AppCloud cloud(installation);
  // Each piece of the download that arrives is an event: far more than the pipe holds.
  cloud.on("GET /setup", {.body = std::string(size_t{50} * 1024 * 1024, 'x'),
                          .ending = WireReply::Ending::cut_short});
  ProcessOptions command =
      with_unread_stream(installation.command("murel-headless"), installation.root() / "output",
                         Process::Stream::output);
  command.pipe_input = true;
  Process app = must(Process::spawn(command));
  must(app.write_input(
      fmt::format(R"({{"id":1,"cmd":"app_update_download","payload":{{"args":["2","{}",0,"m"]}}}})"
                  "\n",
                  cloud.url("/setup"))));
  ASSERT_TRUE(
      eventually([&] { return count_of(installation.log_file_text(), "update download failed"); }));
  const EndedAfterInput ended = close_input_and_run_to_end(app);
  EXPECT_EQ(ended.exit_code, 1);
  EXPECT_THAT(ended.errors,
              testing::HasSubstr("ERROR murel_lib::headless: standard output is given up: "
                                 "it fell 3 s behind 4096 bytes a second; 1 replies were "
                                 "not given\n"));
}

// A reader that falls behind a flood of events, so that they are dropped and let through by turns,
// is told of within the log's budget, and every event that it did not get is counted.
TEST(HeadlessOutput, TheLinesThatCountDroppedEventsKeepToTheLogsBudget) {
  constexpr int kEvents = 600;
  constexpr double kBytesPerSecond = 2e6;
  Installation installation;
  ProcessOptions command = installation.command("murel-headless");
  command.pipe_input = true;
  Process app = must(Process::spawn(command));
  std::string requests;
  const std::string payload(100'000, 'e');
  for (int id = 1; id <= kEvents; ++id) {
    requests += fmt::format(
        R"({{"id":{},"cmd":"plugin:event|emit_to","payload":{{"target":"main","event":"murel://flood","payload":"{}"}}}})"
        "\n",
        id, payload);
  }
  Thread input = Thread::start_essential("test-input", [&] {
    must(app.write_input(requests));
    app.close_input();
  });
  // The reader first reads nothing until events are dropped, which they are however slowly a
  // build makes them, and then falls behind whenever they come faster than it reads.
  std::optional<Instant> began;
  std::string output;
  const std::optional<int> exit_code = must(
      app.wait(deadline_after(kPatience * 4), [&](Process::Stream stream, std::string_view bytes) {
        if (stream != Process::Stream::output) {
          return;
        }
        if (!began) {
          EXPECT_TRUE(eventually([&] {
            return count_of(installation.log_file_text(),
                            "standard output is not read: events are dropped") > 0;
          }));
          began = steady_now();
        }
        output += bytes;
        this_thread::sleep_until(*began +
                                 std::chrono::duration_cast<Duration>(std::chrono::duration<double>(
                                     static_cast<double>(output.size()) / kBytesPerSecond)));
      }));
  if (!exit_code) {
    app.kill();
  }
  input.join();
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(reply_ids(output).size(), size_t{kEvents});
  const std::string log = installation.log_file_text();
  EXPECT_LE(count_of(log, "standard output is not read: events are dropped") +
                count_of(log, "standard output is read again;"),
            size_t{4})
      << log;
  size_t told = 0;
  const std::regex dropped("(read again;|was not read:) ([0-9]+) (more )?events were dropped");
  for (auto found = std::sregex_iterator(log.begin(), log.end(), dropped);
       found != std::sregex_iterator(); ++found) {
    told += parse_integer<size_t>((*found)[2].str()).value();
  }
  const size_t received = count_of(output, R"("event":"murel://flood")");
  fmt::print("{} events of {} were received, and {} told of as dropped\n", received, kEvents, told);
  EXPECT_GT(told, 0U);
  // Beside the flood, only the start's few events might be dropped.
  EXPECT_GE(received + told, size_t{kEvents});
  EXPECT_LE(received + told, size_t{kEvents} + 2);
}

// Each picture is a reply of about 800 KB: together far more than may wait for a reader.
TEST(HeadlessOutput, AClientThatStopsReadingHoldsUpItsRequestsAndGetsEveryReplyOnceItReads) {
  constexpr int kPictures = 200;
  Installation installation;
  const Path output = installation.root() / "output";
  ProcessOptions command =
      with_unread_stream(installation.command("murel-headless"), output, Process::Stream::output);
  command.pipe_input = true;
  Process app = must(Process::spawn(command));
  std::string requests = picture_requests(kPictures);
  // Taken only once every picture before it has been drawn.
  requests += R"({"id":"last","cmd":"runtime_perf_log","payload":{"line":"last"}})"
              "\n";
  // The input waits as behind a full pipe, so it is written beside the test.
  Thread input = Thread::start_essential("test-input", [&] { must(app.write_input(requests)); });

  const Path perf_logs = installation.app_data() / "runtime-perf";
  ASSERT_TRUE(eventually([&] {
    return installation.log_file_text().find("standard output is not read: requests wait") !=
               std::string::npos ||
           exists(perf_logs);
  }));
  if (!under_wine() && !kSanitized) {
    const double megabytes = peak_resident_megabytes(app.id());
    fmt::print("peak memory {:.1f} MB with {} pictures asked for and standard output unread\n",
               megabytes, kPictures);
    EXPECT_LT(megabytes, 100.0);
  }

  // Once read, every reply is there, and in order, since each was answered at once.
  std::ifstream replies(output.native());
  std::vector<std::string> ids;
  for (std::string line; ids.size() <= kPictures && std::getline(replies, line);) {
    // Only the id, since the pictures themselves are long.
    constexpr std::string_view kReply = R"({"id":)";
    if (line.starts_with(kReply)) {
      ids.push_back(line.substr(kReply.size(), line.find(',') - kReply.size()));
    }
  }
  input.join();
  app.close_input();
  EXPECT_EQ(must(app.wait(patience())), 0);
  ASSERT_EQ(ids.size(), size_t{kPictures} + 1);
  for (int id = 1; id <= kPictures; ++id) {
    EXPECT_EQ(ids[id - 1], std::to_string(id));
  }
  EXPECT_EQ(ids.back(), R"("last")");
}

// Each report that the board is sent is a trace line, and a stranger's line to the phone link is
// told on standard error: far more than the pipe holds.
TEST(HeadlessErrors, AnUnreadStandardErrorHoldsUpNoCommandAndNotTheExit) {
  constexpr int kTouches = 1'500;
  constexpr int kDatagrams = 300;
  Installation installation;
  installation.set_env("MUREL_LOG", "trace");
  const BridgeBoard board;
  HeadlessApp app(with_unread_stream(installation.command("murel-headless"),
                                     installation.root() / "errors", Process::Stream::error));
  board.start_session(app);
  UdpSocket stranger = must(UdpSocket::bind({kLoopbackAddress, 0}));
  for (int datagram = 0; datagram < kDatagrams; ++datagram) {
    must(stranger.send_to({kLoopbackAddress, phone_link_port(installation)},
                          bytes_of(fmt::format("ROT - {}", datagram)), WhenFull::wait_a_moment));
  }
  for (int touch = 0; touch < kTouches; ++touch) {
    for (const bool down : {true, false}) {
      app.ok(
          "hid_send_touch",
          Json::object({{"report", to_json(BoardTouch{down, 0, 5, 5, uint8_t{down}}.report())}}));
    }
  }
  app.ok("hid_session_stop");

  const Instant asked = steady_now();
  EXPECT_EQ(app.exit(), 0);
  fmt::print("exit took {:.2f} s with standard error unread\n",
             std::chrono::duration<double>(steady_now() - asked).count());
  // The file keeps every line.
  const std::string log = installation.log_file_text();
  EXPECT_EQ(count_of(log, "hid worker sent report"), size_t{2} * kTouches);
  EXPECT_THAT(log, EndsWith("exit: every thread has ended\n"));
}

// A system whose cryptography provider is broken ends the program at start-up, as it must; a full
// standard error must not keep it from ending.
TEST(HeadlessErrors, AFatalErrorEndsTheProgramThoughStandardErrorIsFullAndUnread) {
  if (under_wine()) {
    GTEST_SKIP() << "the Windows build takes its cryptography from the system, not from OpenSSL";
  }
  Installation installation;
  installation.set_env("OPENSSL_CONF", path_text(installation.root().write("no-crypto.cnf",
                                                                           "openssl_conf = init\n"
                                                                           "[init]\n"
                                                                           "providers = providers\n"
                                                                           "[providers]\n"
                                                                           "null = null\n"
                                                                           "[null]\n"
                                                                           "activate = 1\n")));
  const Instant started = steady_now();
  Process app = must(Process::spawn(with_unread_stream(installation.command("murel-headless"),
                                                       installation.root() / "errors",
                                                       Process::Stream::error, PipeStart::full)));
  const std::optional<int> exit_code = must(app.wait(patience()));
  if (!exit_code) {
    app.kill();
  }
  fmt::print("the fatal error ended the program after {:.2f} s with standard error full\n",
             std::chrono::duration<double>(steady_now() - started).count());
  EXPECT_EQ(exit_code, 128 + 6);
  EXPECT_THAT(
      installation.log_file_text(),
      EndsWith("ERROR murel_lib: fatal error: the system's cryptography provider failed\n"));
}

TEST(HeadlessInput, ALineFarLongerThanAnyRequestIsRefusedWithoutBeingHeld) {
  constexpr size_t kLineMegabytes = 512;
  const Installation installation;
  HeadlessApp app(installation);
  const std::string megabyte(size_t{1024} * 1024, 'x');
  for (size_t written = 0; written < kLineMegabytes; ++written) {
    app.send_bytes(megabyte);
  }
  app.send_bytes("\n");
  EXPECT_THAT(error_text(error_of(app.reply(Json()))), testing::HasSubstr("longer than"));
  EXPECT_EQ(app.ok("core_info")["platform"], "windows");

  // Under Wine the process is only the one that started the application.
  if (!under_wine() && !kSanitized) {
    fmt::print("peak memory {:.1f} MB after a line of {} MiB\n", app.peak_resident_megabytes(),
               kLineMegabytes);
    EXPECT_LT(app.peak_resident_megabytes(), double{kLineMegabytes} / 4);
  }
}

// As a launcher pipes its requests in: each taken before the end of the input gets its own reply
// before the program ends, such as one that waits a second for the cloud, and the reply to a line
// refused as too long is not taken for another's.
TEST(HeadlessInput, EachRequestTakenBeforeTheEndOfTheInputGetsItsOwnReply) {
  Installation installation;
  // Outlives the cloud, whose thread answers with it.
  ServiceModel slow_service;
  AppCloud cloud(installation);
  cloud.on("POST /auth/anonymous", [&](const WireRequest& request) {
    this_thread::sleep_for(1s);
    return slow_service.answer(request);
  });
  ProcessOptions command = installation.command("murel-headless");
  command.pipe_input = true;
  Process app = must(Process::spawn(command));
  must(app.write_input(std::string(size_t{17} * 1024 * 1024, 'x') + "\n"));
  must(app.write_input(R"({"id":1,"cmd":"session_ensure","payload":{"args":{"language":"en-US"}}})"
                       "\n"
                       R"({"id":2,"cmd":"app_version"})"));
  app.close_input();
  const auto [exit_code, output, errors] = run_to_end(app);
  EXPECT_EQ(exit_code, 0);
  std::map<std::string, Json> replies;
  for (size_t start = 0, end = 0; (end = output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const Json line =
        must(Json::parse_verbatim(std::string_view(output).substr(start, end - start)));
    if (line.find("id") != nullptr) {
      replies[line["id"].dump()] = line;
    }
  }
  ASSERT_EQ(replies.size(), 3u) << output;
  EXPECT_NE(replies["null"].find("error"), nullptr);
  EXPECT_EQ(replies["1"]["ok"]["identityType"], "anonymous") << replies["1"].dump();
  EXPECT_NE(replies["2"].find("ok"), nullptr);
}

}  // namespace
}  // namespace murel::test
