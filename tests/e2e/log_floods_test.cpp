#include <gmock/gmock.h>

#include <regex>

#include "base/numbers.h"
#include "base/text.h"
#include "pal/socket.h"
#include "tests/support/board/bridge_board.h"
#include "tests/support/cloud/app_cloud.h"
#include "tests/support/cloud/pictures.h"
#include "tests/support/phone/bridge_phone.h"
#include "tests/support/phone/lan_phone.h"

namespace murel::test {
namespace {

using testing::HasSubstr;

constexpr int kFloodLines = 100'000;
// What no peer, stranger or broken folder may make the log or standard error grow by, a second.
constexpr double kMostBytesASecond = 10'000;
// The budgets count over windows of up to 10 s, whose first may be spent at once, and the exit
// writes a few lines of its own.
constexpr double kWindowBytes = 70'000;

size_t bytes_in(const Path& file) { return read_file(file).value_or("").size(); }

// The growth of each output during a flood, which ends when `settled` has seen the program take
// in all of it.
struct Growth {
  double seconds = 0;
  size_t log_file = 0;
  size_t standard_error = 0;
  size_t test_file = 0;
};

class Flood : public testing::Test {
 protected:
  Growth measure(const std::function<void()>& flood, const std::function<void()>& settled,
                 const std::optional<Path>& test_file = std::nullopt) {
    const size_t file_before = installation.log_file_text().size();
    const size_t errors_before = app->log().size();
    const size_t test_before = test_file ? bytes_in(*test_file) : 0;
    const Instant start = steady_now();
    flood();
    settled();
    Growth growth{.seconds = std::chrono::duration<double>(steady_now() - start).count()};
    EXPECT_EQ(app->exit(), 0);
    growth.log_file = installation.log_file_text().size() - file_before;
    growth.standard_error = app->log().size() - errors_before;
    growth.test_file = test_file ? bytes_in(*test_file) - test_before : 0;
    fmt::print(
        "{}: {:.0f} B/s to the log file, {:.0f} B/s to standard error, {:.0f} B/s to the "
        "test's file, over {:.2f} s\n",
        testing::UnitTest::GetInstance()->current_test_info()->name(),
        double(growth.log_file) / growth.seconds, double(growth.standard_error) / growth.seconds,
        double(growth.test_file) / growth.seconds, growth.seconds);
    for (const size_t bytes : {growth.log_file, growth.standard_error, growth.test_file}) {
      EXPECT_LE(double(bytes), kWindowBytes + kMostBytesASecond * growth.seconds);
    }
    // Though no line came after the flood.
    EXPECT_THAT(app->log(), HasSubstr("left out "));
    return growth;
  }

  Installation installation;
  std::optional<HeadlessApp> app{installation};
};

TEST_F(Flood, OfAStrangersLinesToThePhoneLink) {
  const Json pairing = app->ok("cursor_link_start");
  LanPhone stranger(must(from_json<uint16_t>(pairing["port"])));
  measure(
      [&] {
        for (int line = 0; line < kFloodLines; ++line) {
          stranger.say(fmt::format("ROT - {}", line));
        }
      },
      // Lines are handled in order, so an answer says that the rest has been; a full socket
      // drops datagrams, so it is asked for until it comes.
      [&] {
        ASSERT_TRUE(eventually([&] {
          stranger.say(fmt::format("PING {}", pairing["manualCode"].text()));
          return std::ranges::count(stranger.take_lines(), "OK") > 0;
        }));
      });
}

TEST_F(Flood, OfHandshakesOfAPairedPhoneWhoseTrustCannotBeSaved) {
  constexpr int kHandshakes = 2'000;
  if (under_wine()) {
    GTEST_SKIP() << "Wine's programs share a server that sees the folder as it is";
  }
  const Json pairing = app->ok("cursor_link_start");
  const std::string secret(LanPhone(must(from_json<uint16_t>(pairing["port"])))
                               .hello(pairing["token"].text())["secret"]
                               .text());
  EXPECT_EQ(app->exit(), 0);
  std::optional<ProcessOptions> read_only =
      with_read_only_folder(installation.command("murel-headless"), installation.app_data(),
                            installation.app_data() / "logs");
  if (!read_only) {
    GTEST_SKIP() << "this system cannot show a program a folder as read-only";
  }
  app.emplace(*read_only);
  LanPhone phone(must(from_json<uint16_t>(app->ok("cursor_link_start")["port"])),
                 {.secret = secret});
  measure(
      [&] {
        for (int handshake = 0; handshake < kHandshakes; ++handshake) {
          EXPECT_EQ(phone.hello()["verdict"], "compatible");
        }
      },
      [] {});
  EXPECT_THAT(installation.log_file_text(), HasSubstr("trusted phone save failed"));
}

TEST_F(Flood, OfHandshakesOfAPairedPhoneThatKeepsChangingItsAddress) {
  constexpr int kHandshakes = 3'000;
  const Json pairing = app->ok("cursor_link_start");
  const uint16_t port = must(from_json<uint16_t>(pairing["port"]));
  const std::string secret(LanPhone(port).hello(pairing["token"].text())["secret"].text());
  // One phone, which each handshake finds at another address.
  std::array<LanPhone, 2> addresses{LanPhone(port, {.secret = secret}),
                                    LanPhone(port, {.secret = secret})};
  measure(
      [&] {
        for (int handshake = 0; handshake < kHandshakes; ++handshake) {
          EXPECT_EQ(addresses.at(handshake % 2).hello()["verdict"], "compatible");
        }
      },
      [] {});
  EXPECT_THAT(app->log(), HasSubstr("route → lan(127.0.0.1:"));
}

// The phone's own lines are told whatever a stranger sends in between.
TEST_F(Flood, OfAStrangersLinesLeavesThePhonesOwnInTheLog) {
  constexpr int kRounds = 20;
  const Json pairing = app->ok("cursor_link_start");
  const uint16_t port = must(from_json<uint16_t>(pairing["port"]));
  LanPhone phone(port);
  phone.hello(pairing["token"].text());
  LanPhone stranger(port);
  measure(
      [&] {
        for (int round = 1; round <= kRounds; ++round) {
          for (int line = 0; line < kFloodLines / kRounds; ++line) {
            stranger.say(fmt::format("ROT - {}", line));
          }
          // A full socket drops datagrams, so the phone says it until it is heard.
          const std::string display =
              fmt::format(R"(DSTATE - {} {{"topologyEpoch":{}}})", round, round);
          ASSERT_TRUE(eventually([&] {
            phone.say(display);
            return std::ranges::count(phone.take_lines(), fmt::format("DSACK {}", round)) > 0;
          }));
        }
      },
      [] {});
  const std::string log = app->log();
  for (int round = 1; round <= kRounds; ++round) {
    EXPECT_THAT(log, HasSubstr(fmt::format("rx DSTATE seq={} epoch={}\n", round, round)));
  }
  EXPECT_THAT(log, HasSubstr("caused by what others sent to the phone link"));
}

TEST_F(Flood, OfImagesThatTheCloudCannotTakeInTime) {
  constexpr int kImages = 10'000;
  EXPECT_EQ(app->exit(), 0);
  AppCloud cloud(installation);
  app.emplace(installation);
  app->ok("session_ensure", args(R"({"language":"en-US"})"));
  cloud.on("POST /basemaps/upload-sessions", {.ending = WireReply::Ending::never_begins});
  BridgeBoard board;
  BridgePhone phone(board);
  board.open_route(*app);
  phone.hello();
  const std::string image = png_picture();
  measure(
      [&] {
        for (int sent = 0; sent < kImages; ++sent) {
          phone.send_image(bytes_of(image), "image/png");
        }
      },
      [&] { phone.hello(); });
  EXPECT_THAT(installation.log_file_text(), HasSubstr("usb image upload could not be started"));
  // At most 16 may wait for the cloud or be on their way; every other image was refused, and said
  // so. A slow run may see some of the 16 give up on the cloud and make room.
  const std::vector<Json> told = app->events().payloads("murel://lan-upload");
  const auto count = [&](const Json& payload) {
    return static_cast<int>(std::count(told.begin(), told.end(), payload));
  };
  const int refused = count(Json::object({{"phase", "error"},
                                          {"token", ""},
                                          {"filename", "murel-usb.png"},
                                          {"code", "basemap_uploads_busy"}}));
  const int begun =
      count(Json::object({{"phase", "uploading"}, {"token", ""}, {"filename", "murel-usb.png"}}));
  EXPECT_GE(refused + begun, kImages - 16) << refused << " refused, " << begun << " begun";
  EXPECT_LE(refused + begun, kImages);
}

class PhoneFlood : public Flood {
 protected:
  PhoneFlood() {
    board.open_route(*app);
    phone.hello();
  }

  BridgeBoard board;
  BridgePhone phone{board};
};

TEST_F(PhoneFlood, OfItsOwnLogWhileARawTestRuns) {
  board.start_session(*app);
  const Json test = app->ok("cursor_link_raw_test_begin", json(R"({"options":{}})"));
  const std::string session(test["sessionId"].text());
  measure(
      [&] {
        for (int line = 0; line < kFloodLines; ++line) {
          phone.say(line % 2 == 0 ? fmt::format("LOG - line {}", line)
                                  : fmt::format("LOG2 {} {} 5 6 line {}", session, line, line));
        }
      },
      [&] { phone.hello(); }, from_app_path(test["logPath"].text()));
}

TEST_F(PhoneFlood, OfDisplayNotices) {
  measure(
      [&] {
        for (int line = 0; line < kFloodLines; ++line) {
          phone.say(fmt::format("DSDIRTY - reason{}", line));
        }
      },
      [&] { phone.hello(); });
}

TEST_F(PhoneFlood, OfTheLargestDisplayStates) {
  const std::string padding(6'000, 'p');
  measure(
      [&] {
        for (int seq = 1; seq <= kFloodLines / 50; ++seq) {
          phone.say(
              fmt::format(R"(DSTATE - {} {{"topologyEpoch":{},"pad":"{}"}})", seq, seq, padding));
        }
      },
      [&] { phone.hello(); });
}

TEST_F(Flood, OfStatusLinesFromABoardThatKeepsLosingFrames) {
  BridgeBoard board;
  app->ok("esp32_probe", Json::object({{"port", board.port()}}));
  board.start_session(*app);
  // The status lines' budget is spent first.
  for (int line = 0; line < 30; ++line) {
    board.send_line("LOAD: vdrop=0");
  }
  // Three windows of loss and three without, over and over: the clamp goes on and off.
  const auto status_line = [](int line) {
    return fmt::format("LOAD: vdrop={}", line / 6 * 3 + std::min(line % 6, 3));
  };
  measure(
      [&] {
        for (int line = 0; line < kFloodLines; ++line) {
          board.send_line(status_line(line));
        }
      },
      [&] {
        ASSERT_TRUE(eventually([&] {
          return app->ok("esp32_serial_diagnostics")["firmwareLoad"]["line"] ==
                 status_line(kFloodLines - 1);
        }));
      });
  const std::string log = installation.log_file_text();
  EXPECT_THAT(log, HasSubstr("clamped ESP32 touch move cadence"));
  EXPECT_THAT(log, HasSubstr("released ESP32 touch move clamp"));
}

// Status lines of the longest kind, which a budget of lines would let through by the dozen.
TEST_F(Flood, OfLongStatusLinesFromABoard) {
  constexpr double kStatusBytesAWindow = 8 * 1024;
  constexpr double kLongestLine = 4 * 1024 + 256;
  // The program's own lines, of its start and end.
  constexpr double kOwnLines = 4 * 1024;
  BridgeBoard board;
  app->ok("esp32_probe", Json::object({{"port", board.port()}}));
  board.start_session(*app);
  const std::string padding(4'000, 'p');
  const Growth growth = measure(
      [&] {
        for (int line = 0; line < 2'000; ++line) {
          board.send_line(fmt::format("LOAD: vdrop=0 line={} pad={}", line, padding));
        }
      },
      [&] {
        ASSERT_TRUE(eventually([&] {
          return app->ok("esp32_serial_diagnostics")["firmwareLoad"]["line"].text().starts_with(
              "LOAD: vdrop=0 line=1999 ");
        }));
      });
  const double windows = 1 + std::floor(growth.seconds / 10);
  EXPECT_LE(double(growth.log_file), windows * kStatusBytesAWindow + kLongestLine + kOwnLines);
}

// Three starts of one day, each with a phone that floods its display states and then a warning of
// the program's own. After the first, the day's file is made as hours of such floods would leave
// it: the phone's lines fill their half, and the program's own all but a little of the rest.
TEST(DaysFile, KeepsEachStartsOwnWarningWhenPeersFloodEveryStart) {
  constexpr int kStarts = 3;
  constexpr int kDisplayStates = 20;
  constexpr uint64_t kMostBytes = uint64_t{32} * 1024 * 1024;
  // Room for a few starts' own lines, and less than a flood's first window of the phone's.
  constexpr uint64_t kRoomLeft = 12 * 1024;
  const Installation installation;
  const std::string padding(5'000, 'p');
  const auto day_file = [&] {
    const std::vector<FileInfo> files = list_files(installation.app_data() / "logs");
    EXPECT_EQ(files.size(), 1U) << "the day changed";
    return files.at(0).path;
  };
  for (int start = 1; start <= kStarts; ++start) {
    HeadlessApp app(installation);
    const Json pairing = app.ok("cursor_link_start");
    LanPhone phone(must(from_json<uint16_t>(pairing["port"])));
    phone.hello(pairing["token"].text());
    for (int seq = 1; seq <= kDisplayStates; ++seq) {
      const std::string display =
          fmt::format(R"(DSTATE - {} {{"topologyEpoch":{},"pad":"{}"}})", seq, seq, padding);
      // A full socket drops datagrams, so the last is said until it is heard.
      if (seq < kDisplayStates) {
        phone.say(display);
        continue;
      }
      ASSERT_TRUE(eventually([&] {
        phone.say(display);
        return std::ranges::count(phone.take_lines(), fmt::format("DSACK {}", seq)) > 0;
      }));
    }
    app.error("runtime_engine_key", Json::object({{"keyName", "KEYCODE_A"},
                                                  {"source", fmt::format("start-{}", start)},
                                                  {"down", true}}));
    EXPECT_EQ(app.exit(), 0);
    const Path file = day_file();
    const std::string text = must(read_file(file));
    fmt::print("start {}: the day's file has {} bytes\n", start, text.size());
    if (start > 1) {
      continue;
    }
    // The phone's lines and the program's own, copied as they stand.
    uint64_t peer_bytes = 0;
    std::string peer_line;
    std::string own_line;
    for (const std::string_view line : split(text, '\n')) {
      if (contains(line, "display DSTATE accepted")) {
        peer_bytes += line.size() + 1;
        peer_line = std::string(line) + '\n';
      } else if (own_line.empty() && contains(line, " INFO murel_lib: boot: ")) {
        own_line = std::string(line) + '\n';
      }
    }
    ASSERT_FALSE(peer_line.empty());
    ASSERT_FALSE(own_line.empty());
    std::string more;
    for (; peer_bytes + peer_line.size() <= kMostBytes / 2; peer_bytes += peer_line.size()) {
      more += peer_line;
    }
    while (text.size() + more.size() + own_line.size() <= kMostBytes - kRoomLeft) {
      more += own_line;
    }
    File appended = must(File::open(file, File::Mode::append));
    must(appended.write(more));
    must(appended.close());
  }
  const std::string text = installation.log_file_text();
  EXPECT_LE(text.size(), kMostBytes);
  for (int start = 1; start <= kStarts; ++start) {
    EXPECT_THAT(text, HasSubstr(fmt::format("WARN murel_lib::runtime_engine: bad engine input "
                                            "source source=start-{}\n",
                                            start)));
  }
  EXPECT_THAT(text, HasSubstr("the lines that others cause have filled their"));
}

}  // namespace
}  // namespace murel::test
