#include <gmock/gmock.h>

#include <fstream>
#include <regex>

#include "base/numbers.h"
#include "pal/socket.h"
#include "tests/support/board/bridge_board.h"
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

// Each a reply of about 800 KB.
std::string picture_requests(int count) {
  std::string requests;
  const std::string data(2'300, 'a');
  for (int id = 1; id <= count; ++id) {
    requests += fmt::format(R"({{"id":{},"cmd":"qr_code_svg","payload":{{"data":"{}"}}}})"
                            "\n",
                            id, data);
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
      {"starts reading 4 s after the end of the input", picture_requests(20), 20, 4s, kUnlimited,
       1},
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
// once it falls the allowance behind the least pace, and says what it could not give.
TEST(HeadlessOutput, AReaderThatStopsReadingIsGivenUpByThePaceRuleAndWhatItLostIsCounted) {
  constexpr int kPictures = 20;
  Installation installation;
  installation.set_env("MUREL_STDOUT_SLOW_SECONDS", "3");
  ProcessOptions command =
      with_unread_stream(installation.command("murel-headless"), installation.root() / "output",
                         Process::Stream::output);
  command.pipe_input = true;
  Process app = must(Process::spawn(command));
  must(app.write_input(picture_requests(kPictures)));
  app.close_input();
  const Instant input_ended = steady_now();
  std::string errors;
  const std::optional<int> exit_code =
      must(app.wait(patience(), [&](Process::Stream stream, std::string_view bytes) {
        if (stream == Process::Stream::error) {
          errors += bytes;
        }
      }));
  if (!exit_code) {
    app.kill();
  }
  const Duration took = steady_now() - input_ended;
  fmt::print("the reader was given up {:.1f} s after the end of the input\n", as_seconds(took));
  EXPECT_GE(took, 3s);
  EXPECT_NE(exit_code, 0);
  EXPECT_NE(exit_code, std::nullopt);
  std::smatch found;
  ASSERT_TRUE(std::regex_search(
      errors, found,
      std::regex("ERROR murel_lib::headless: standard output is given up: it fell 3 s behind 4096 "
                 "bytes a second; ([0-9]+) replies were not given, and ([0-9]+) requests were not "
                 "taken\n")))
      << errors;
  const int lost =
      parse_integer<int>(found[1].str()).value() + parse_integer<int>(found[2].str()).value();
  // The pipe holds less than one picture, and the one begun is not given.
  EXPECT_EQ(lost, kPictures);
  EXPECT_THAT(installation.log_file_text(), EndsWith("exit: every thread has ended\n"));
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

}  // namespace
}  // namespace murel::test
