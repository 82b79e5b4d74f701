#include <gmock/gmock.h>
#include <sched.h>
#include <signal.h>

#include <deque>

#include "base/files.h"
#include "base/numbers.h"
#include "base/text.h"
#include "base/thread.h"
#include "pal/web_socket.h"
#include "pal/web_socket_admission.h"
#include "tests/support/basics/hand_web_socket.h"
#include "tests/support/board/bridge_board.h"

namespace murel::test {
namespace {

using testing::ContainsRegex;
using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using Opcode = HandWebSocket::Opcode;

Endpoint endpoint_of(const Json& stream) {
  const std::string_view port = split(split(stream["url"].text(), ':').at(2), '/').at(0);
  return {kLoopbackAddress, parse_integer<uint16_t>(port).value()};
}

std::string frame_of(const BoardTouch& touch) {
  return std::string("\x4b\x01\x03\x0b") + std::string(text_of(touch.report()));
}

// Of a keyboard's or mouse's report, as the board keeps it: their kinds are the frame's.
std::string frame_of(const BoardReport& report) {
  return std::string{'\x4b', '\x01', static_cast<char>(report.kind),
                     static_cast<char>(report.bytes.size())} +
         std::string(text_of(report.bytes));
}

BoardReport report_of(uint8_t kind, std::string_view hex) { return {kind, from_hex(hex).value()}; }

const std::string kPenFrame(text_of(from_hex("4b0104050102030405").value()));

// The page's own, as each system's web view serves it.
std::string page_origin() { return under_wine() ? "http://murel.localhost" : "murel://localhost"; }

// What the page's own client adds to its handshake: where it comes from, and the token.
std::string page_headers(std::string_view token) {
  return fmt::format("Origin: {}\r\nSec-WebSocket-Protocol: murel.stream, murel.token.{}\r\n",
                     page_origin(), token);
}

// A local program that opens connections at a steady rate and never sends a token. It keeps the
// newest few hundred open, each as the server left it.
class Flood {
 public:
  // None of a handshake, part of one, one that never ends, or whole, from a program or from
  // another web site's page.
  enum class Kind { silent, partial, trickling, whole, foreign };

  Flood(const Endpoint& target, Kind kind, int per_second)
      : thread_(must(Thread::start("flood", [this, target, kind, per_second] {
          run(target, kind, std::chrono::microseconds(1'000'000 / per_second));
        }))) {}
  int opened() const { return opened_; }

 private:
  static constexpr size_t kHeld = 400;
  static constexpr std::string_view kHeaderStart =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
  static constexpr std::string_view kHeaderEnd =
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  static constexpr std::string_view kFiller = "X-Slow: 1\r\n";

  struct Held {
    TcpStream connection;
    size_t sent = 0;
  };

  static std::string first_bytes(Kind kind) {
    switch (kind) {
      case Kind::partial: return std::string(kHeaderStart);
      case Kind::whole: return fmt::format("{}{}", kHeaderStart, kHeaderEnd);
      case Kind::foreign:
        return fmt::format("{}Origin: https://example.com\r\n{}", kHeaderStart, kHeaderEnd);
      case Kind::silent:
      case Kind::trickling: return "";
    }
    return "";
  }

  void run(const Endpoint& target, Kind kind, Duration every) {
    std::deque<Held> held;
    size_t round = 0;
    Instant next = steady_now();
    const std::string first = first_bytes(kind);
    while (this_thread::sleep_until(next)) {
      next += every;
      NetResult<TcpStream> connection = TcpStream::connect(target, deadline_after(1s));
      if (!connection) {
        continue;
      }
      ++opened_;
      if (!first.empty()) {
        ignore_error(connection->write(first, deadline_after(100ms)),
                     "the server may have closed it");
      }
      held.push_back({std::move(*connection)});
      if (held.size() > kHeld) {
        held.pop_front();
      }
      if (kind == Kind::trickling) {
        // One byte with each new connection, to one of the newest, which the server still holds:
        // never a whole header.
        Held& slow = held[held.size() - 1 - (round++ % std::min<size_t>(held.size(), 16))];
        const char byte = slow.sent < kHeaderStart.size()
                              ? kHeaderStart[slow.sent]
                              : kFiller[(slow.sent - kHeaderStart.size()) % kFiller.size()];
        ++slow.sent;
        ignore_error(slow.connection.write(std::string(1, byte), deadline_after(100ms)),
                     "the server may have closed it");
      }
    }
  }

  std::atomic<int> opened_ = 0;
  Thread thread_;
};

class Stream : public testing::Test {
 protected:
  HandWebSocket admitted() {
    HandWebSocket client = HandWebSocket::connect(endpoint_of(stream), "/hid");
    client.send(Opcode::text, stream["token"].text());
    return client;
  }
  // Once the board has them.
  HandWebSocket admitted_with(const std::vector<BoardTouch>& touches) {
    const size_t seen = board.touches().size();
    HandWebSocket client = admitted();
    for (const BoardTouch& touch : touches) {
      client.send(Opcode::binary, frame_of(touch));
    }
    board.await_touches(seen + touches.size());
    return client;
  }
  Json next_failure() { return app.events().next("murel://hid-session").payload; }
  // Whether an admitted client is served in time: the HID stream takes its frames, the trail
  // stream pings it.
  bool frames_reach_the_board(HandWebSocket& client, Instant deadline) {
    const size_t seen = board.reports().size();
    client.send(Opcode::binary, kPenFrame);
    return eventually([&] { return board.reports().size() > seen; }, deadline - steady_now());
  }
  static bool pings_come(HandWebSocket& client, Instant deadline) {
    return eventually([&] { return !client.read_arrived().empty(); }, deadline - steady_now());
  }

  const Installation installation;
  BridgeBoard board;
  HeadlessApp app{installation};
  const Json stream = board.start_session(app);
};

TEST_F(Stream, AClientThatBreaksTheProtocolIsLetGoAtOnceAndTheNextOneServed) {
  const std::string kProtocolError = "\x03\xea";
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"close", HandWebSocket::frame(Opcode::close, ""), "\x03\xe8"},
      {"close 1000", HandWebSocket::frame(Opcode::close, "\x03\xe8"), "\x03\xe8"},
      {"close 999", HandWebSocket::frame(Opcode::close, "\x03\xe7"), kProtocolError},
      {"close of one byte", HandWebSocket::frame(Opcode::close, "\x03"), kProtocolError},
      {"close reason not UTF-8", HandWebSocket::frame(Opcode::close, "\x03\xe8\xff"),
       kProtocolError},
      {"unmasked", HandWebSocket::frame(Opcode::binary, kPenFrame, {.masked = false}),
       kProtocolError},
      {"RSV1", HandWebSocket::frame(Opcode::binary, kPenFrame, {.rsv1 = true}), kProtocolError},
      {"ping of 126 bytes", HandWebSocket::frame(Opcode::ping, std::string(126, 'p')),
       kProtocolError},
  };
  for (const auto& [name, frame, answer] : cases) {
    SCOPED_TRACE(name);
    // It keeps its end of the connection open, as if it had not heard the answer.
    HandWebSocket client = admitted();
    client.send(Opcode::binary, kPenFrame);
    must(client.write(frame, patience()));
    const std::vector<HandWebSocket::Frame> frames = must(client.read_until_closed(patience()));
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].opcode, Opcode::close);
    EXPECT_EQ(to_hex(bytes_of(frames[0].payload)), to_hex(bytes_of(answer)));
    const Json failure = next_failure();
    EXPECT_EQ(failure["code"], "hid_stream_disconnected");
    EXPECT_EQ(failure["message"], "HID stream disconnected");
  }
  EXPECT_EQ(board.await_reports(cases.size()),
            std::vector(cases.size(), BoardReport{5, {1, 2, 3, 4, 5}}));
  EXPECT_THAT(app.log(), Not(HasSubstr("hid stream read failed")));
}

TEST_F(Stream, AClientThatGoesAwayLiftsItsFingersWhereTheyAre) {
  const std::vector<std::pair<std::string, std::function<void(HandWebSocket)>>> endings{
      {"reset", &HandWebSocket::reset},
      {"gone", [](HandWebSocket) {}},
      {"close", [](HandWebSocket client) { client.send(Opcode::close, ""); }},
      {"broken close", [](HandWebSocket client) { client.send(Opcode::close, "\x03\xe7"); }},
      {"bad frame", [](HandWebSocket client) { client.send(Opcode::binary, "\x4b\x01"); }},
  };
  size_t touches = 0;
  for (const auto& [name, end] : endings) {
    SCOPED_TRACE(name);
    HandWebSocket client = admitted();
    for (const BoardTouch& touch : {BoardTouch{true, 7, 1, 1, 1}, BoardTouch{true, 2, 2, 2, 2},
                                    BoardTouch{true, 7, 3, 3, 2}}) {
      client.send(Opcode::binary, frame_of(touch));
    }
    board.await_touches(touches += 3);
    end(std::move(client));

    const std::vector<BoardTouch> all = board.await_touches(touches += 2);
    EXPECT_THAT(std::vector(all.end() - 2, all.end()),
                ElementsAre(BoardTouch{false, 2, 2, 2, 1}, BoardTouch{false, 7, 3, 3, 0}));
    if (name == "bad frame") {
      EXPECT_EQ(next_failure()["code"], "hid_stream_bad_frame");
    }
    EXPECT_EQ(next_failure()["message"], "HID stream disconnected");
  }
  EXPECT_THAT(board.fingers_down(), IsEmpty());

  // Nothing is left down for a stop to lift.
  app.ok("hid_session_stop");
  EXPECT_EQ(board.touches().size(), touches);
}

TEST_F(Stream, AClientThatGoesAwayLetsGoOfTheKeysAndButtonsItHeld) {
  const BoardReport key = report_of(1, "0000040000000000");
  const BoardReport shift = report_of(1, "0200000000000000");
  const BoardReport no_keys = report_of(1, "0000000000000000");
  const BoardReport button = report_of(2, "0100000000");
  const BoardReport move = report_of(2, "0005050000");
  const BoardReport no_buttons = report_of(2, "0000000000");
  const BoardReport pen = report_of(5, "0102030405");
  struct Case {
    std::string name;
    std::vector<BoardReport> sent;
    std::vector<BoardReport> let_go;
  };
  const std::vector<Case> cases{
      {"a key", {key}, {no_keys}},
      {"a modifier", {shift}, {no_keys}},
      {"a button", {move, button}, {no_buttons}},
      {"a key and a button", {key, button}, {no_keys, no_buttons}},
      // A mouse's moves with the same buttons may be merged.
      {"nothing held any more", {key, button, no_keys, no_buttons}, {}},
      {"a move without a button", {key, no_keys, move}, {}},
  };
  for (const auto& [name, sent, let_go] : cases) {
    SCOPED_TRACE(name);
    const auto before = static_cast<ptrdiff_t>(board.reports().size());
    HandWebSocket client = admitted();
    for (const BoardReport& report : sent) {
      client.send(Opcode::binary, frame_of(report));
    }
    board.await_reports(before + sent.size());
    HandWebSocket::reset(std::move(client));

    // The next client is served once the last one's releases are queued.
    admitted().send(Opcode::binary, kPenFrame);
    ASSERT_TRUE(eventually([&] { return board.reports().back() == pen; }));
    const std::vector<BoardReport> all = board.reports();
    EXPECT_THAT(
        std::vector(all.begin() + before + static_cast<ptrdiff_t>(sent.size()), all.end() - 1),
        ElementsAreArray(let_go));
  }
}

TEST_F(Stream, AFingerOfAnyIdIsLiftedWhenItsSenderGoesAndWhenTheSessionStops) {
  // Beyond the ten that are paced and merged, as a page or a stranger may send them.
  const std::vector<BoardTouch> touches{{true, 12, 100, 200, 1}, {true, 255, 5, 6, 1}};
  // And a new session for the next case.
  const auto stop = [&] {
    app.ok("hid_session_stop");
    board.start_session(app);
  };
  const std::vector<std::pair<std::string, std::function<void()>>> cases{
      {"stream client reset", [&] { HandWebSocket::reset(admitted_with(touches)); }},
      {"stream client, then a stop",
       [&] {
         const HandWebSocket client = admitted_with(touches);
         stop();
       }},
      {"commands, then a stop",
       [&] {
         const size_t seen = board.touches().size();
         for (const BoardTouch& touch : touches) {
           app.ok("hid_send_touch", Json::object({{"report", to_json(touch.report())}}));
         }
         board.await_touches(seen + touches.size());
         stop();
       }},
  };
  for (const auto& [name, put_down_and_go] : cases) {
    SCOPED_TRACE(name);
    const auto before = static_cast<ptrdiff_t>(board.touches().size());
    put_down_and_go();
    const std::vector<BoardTouch> all = board.await_touches(before + 4);
    EXPECT_THAT(std::vector(all.begin() + before + 2, all.end()),
                ElementsAre(BoardTouch{false, 12, 100, 200, 1}, BoardTouch{false, 255, 5, 6, 0}));
    EXPECT_THAT(board.fingers_down(), IsEmpty());
  }
}

// What the server sent, until it ended the connection.
std::string read_until_closed(TcpStream& stream) {
  std::string received;
  while (NetResult<std::string> more = stream.read_some(4096, patience())) {
    received += *more;
  }
  return received;
}

TEST_F(Stream, ClientsThatCloseInOrderLeaveNoWarning) {
  const Json trails = app.ok("runtime_engine_trail_stream");
  for (size_t round = 1; round <= 3; ++round) {
    WebSocket writer = must(WebSocket::connect(endpoint_of(stream), "/hid", patience()));
    must(writer.send(WebSocket::MessageKind::text, stream["token"].text(), patience()));
    must(writer.send(WebSocket::MessageKind::binary, kPenFrame, patience()));
    board.await_reports(round);
    writer.close();
    WebSocket watcher = must(WebSocket::connect(endpoint_of(trails), "/trails", patience()));
    must(watcher.send(WebSocket::MessageKind::text, trails["token"].text(), patience()));
    // Long enough for a ping or two, which it answers.
    EXPECT_EQ(error_of(watcher.read(deadline_after(500ms))).kind, NetError::Kind::timed_out);
    watcher.close();
    ASSERT_TRUE(eventually([&] {
      return count_of(app.log(), "hid stream writer closed its connection") == round &&
             count_of(app.log(), "trail stream client disconnected") == round;
    }));
  }
  // The page still hears that its stream has gone.
  EXPECT_EQ(next_failure()["code"], "hid_stream_disconnected");
  EXPECT_THAT(app.log(), Not(ContainsRegex("WARN murel_lib::(hid_session|runtime_engine)")));
}

TEST_F(Stream, SilentConnectionsHoldUpNeitherStreamsOwnClient) {
  const Json trails = app.ok("runtime_engine_trail_stream");
  // Waited out one after the other, they would take far longer than a test waits.
  std::vector<TcpStream> silent;
  for (int i = 0; i < 100; ++i) {
    silent.push_back(must(TcpStream::connect(endpoint_of(stream), patience())));
    silent.push_back(must(TcpStream::connect(endpoint_of(trails), patience())));
  }

  HandWebSocket client = admitted();
  client.send(Opcode::binary, kPenFrame);
  EXPECT_THAT(board.await_reports(1), ElementsAre(BoardReport{5, {1, 2, 3, 4, 5}}));
  HandWebSocket watcher = HandWebSocket::connect(endpoint_of(trails), "/trails");
  watcher.send(Opcode::text, trails["token"].text());
  // Pings, with no finger down.
  EXPECT_TRUE(eventually([&] { return !watcher.read_arrived().empty(); }));
}

// Each of a process's threads, as the system numbers them.
std::vector<pid_t> threads_of(int64_t process) {
  std::vector<pid_t> threads;
  for (const auto& task :
       std::filesystem::directory_iterator(Path(fmt::format("/proc/{}/task", process)))) {
    threads.push_back(parse_integer<pid_t>(task.path().filename().string()).value());
  }
  return threads;
}

// Stops a process and holds it, with all its threads on one processor, until the object goes. Then
// none of its threads runs beside another: each runs until it waits or its turn is up.
class HeldOnOneProcessor {
 public:
  explicit HeldOnOneProcessor(int64_t process) : process_(static_cast<pid_t>(process)) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    // The threads that it starts later are held as the one that starts them.
    for (const pid_t thread : threads_of(process)) {
      // One that has ended meanwhile runs nowhere.
      if (sched_setaffinity(thread, sizeof(one), &one) != 0 && errno != ESRCH) {
        throw std::runtime_error("could not hold a thread on one processor");
      }
    }
    if (::kill(process_, SIGSTOP) != 0) {
      throw std::runtime_error("could not stop the process");
    }
    const bool stopped = eventually([&] {
      return std::ranges::all_of(threads_of(process), [&](pid_t thread) {
        const OsResult<std::string> stat =
            read_file(Path(fmt::format("/proc/{}/task/{}/stat", process, thread)));
        return !stat || stat->substr(stat->rfind(')') + 2, 1) == "T";
      });
    });
    if (!stopped) {
      ::kill(process_, SIGCONT);
      throw std::runtime_error("the process did not stop");
    }
  }
  HeldOnOneProcessor(const HeldOnOneProcessor&) = delete;
  HeldOnOneProcessor& operator=(const HeldOnOneProcessor&) = delete;
  ~HeldOnOneProcessor() { ::kill(process_, SIGCONT); }

 private:
  pid_t process_;
};

TEST_F(Stream, AClientWhoseHandshakeCameWholeGivesWayToNoNewcomerBeforeItIsRead) {
  if (under_wine()) {
    GTEST_SKIP() << "the stopped process would be Wine's";
  }
  std::optional<HandWebSocket> client;
  // Silent.
  std::vector<TcpStream> newcomers;
  {
    // All come before the program reads any: the page's client, then more newcomers than there
    // are places. The thread that accepts them can take them all before the first handshake's
    // thread has run.
    const HeldOnOneProcessor held(app.process_id());
    client =
        HandWebSocket::request(endpoint_of(stream), "/hid", page_headers(stream["token"].text()));
    for (size_t i = 0; i < 4 * WebSocketAdmission::kPlaces; ++i) {
      newcomers.push_back(must(TcpStream::connect(endpoint_of(stream), patience())));
    }
  }
  client->await_answer();
  EXPECT_TRUE(frames_reach_the_board(*client, deadline_after(1s)));
}

// A client that knows the token: the page's own, which offers it in its handshake, or a program
// that sends it only as its first message. Either sends its handshake at once and its token this
// long after, as a busy page may.
enum class Client { page, program };
constexpr Duration kTokenAfter = 250ms;

// Why such a client was not served within a second of its token. Empty when it was.
std::string kept_out(const Endpoint& at, std::string_view path, Client as, std::string_view token,
                     const std::function<bool(HandWebSocket&, Instant)>& is_served) {
  const std::string who = fmt::format("{} {}", as == Client::page ? "page" : "program", path);
  try {
    HandWebSocket client =
        HandWebSocket::connect(at, path, as == Client::page ? page_headers(token) : "");
    this_thread::sleep_for(kTokenAfter);
    client.send(Opcode::text, token);
    return is_served(client, deadline_after(1s)) ? "" : fmt::format("{}: not served", who);
  } catch (const std::exception& error) {
    return fmt::format("{}: {}", who, error.what());
  }
}

TEST_F(Stream, AFloodOfConnectionsThatNeverSendTheTokenKeepsNeitherStreamsOwnClientOut) {
  if (under_wine()) {
    // Its accept rate falls with the machine's load, below any flood that tells something, and a
    // flood that overflows the listener's queue delays every connection alike by the retries of
    // its SYN. The admission is the same code on both systems.
    GTEST_SKIP() << "the Wine server accepts only a few hundred connections a second";
  }
  const Json trails = app.ok("runtime_engine_trail_stream");
  struct Case {
    Flood::Kind kind;
    const char* name;
    int per_second;
    std::vector<Client> served;
  };
  using enum Flood::Kind;
  const std::vector<Case> cases{
      {silent, "silent", 2000, {Client::page, Client::program}},
      {partial, "partial", 2000, {Client::page, Client::program}},
      {trickling, "trickling", 2000, {Client::page, Client::program}},
      // Those that owe their token take each other's places, and a program's with them.
      {whole, "whole at 15", 15, {Client::page}},
      {whole, "whole at 20", 20, {Client::page}},
      {whole, "whole at 2000", 2000, {Client::page}},
      // Refused before they take a place.
      {foreign, "another site's", 2000, {Client::page, Client::program}},
  };
  // A sanitized program starts each connection's thread many times slower: there the floods come
  // at a rate that it can take, which still runs every kind of them into the admission's races.
  const int most_per_second = kSanitized ? 200 : 2000;
  const int tries = kSanitized ? 2 : 5;
  for (const auto& [kind, name, wanted_per_second, served] : cases) {
    SCOPED_TRACE(name);
    const int per_second = std::min(wanted_per_second, most_per_second);
    const Flood at_hid(endpoint_of(stream), kind, per_second);
    const Flood at_trails(endpoint_of(trails), kind, per_second);
    std::vector<std::string> kept_out_because;
    for (int i = 0; i < tries; ++i) {
      for (const Client client : served) {
        for (std::string why :
             {kept_out(endpoint_of(stream), "/hid", client, stream["token"].text(),
                       [&](HandWebSocket&writer, Instant deadline) {
                         return frames_reach_the_board(writer, deadline);
                       }),
              kept_out(endpoint_of(trails), "/trails", client, trails["token"].text(),
                       pings_come)}) {
          if (!why.empty()) {
            kept_out_because.push_back(std::move(why));
          }
        }
      }
    }
    EXPECT_THAT(kept_out_because, IsEmpty());
    // Fast enough to have given way many times over.
    EXPECT_GT(at_hid.opened(), per_second / 2);
    EXPECT_GT(at_trails.opened(), per_second / 2);
  }
}

TEST_F(Stream, AClientThatOffersTheTokenInItsHandshakeIsAdmittedThereWithoutAFirstMessage) {
  const Json trails = app.ok("runtime_engine_trail_stream");
  struct Case {
    std::string name;
    std::function<std::string(std::string_view token)> headers;
    bool admitted;
  };
  const std::vector<Case> cases{
      {"as the page offers it", page_headers, true},
      {"without an origin",
       [](std::string_view token) {
         return fmt::format("Sec-WebSocket-Protocol: murel.token.{}, murel.stream\r\n", token);
       },
       true},
      {"another token",
       [](std::string_view token) { return page_headers(std::string(token.size(), '0')); }, false},
      {"without the stream's protocol",
       [](std::string_view token) {
         return fmt::format("Sec-WebSocket-Protocol: murel.token.{}\r\n", token);
       },
       false},
  };
  for (const auto& [name, headers, admitted] : cases) {
    SCOPED_TRACE(name);
    for (const auto& [endpoint, path] : {std::pair{stream, "/hid"}, std::pair{trails, "/trails"}}) {
      SCOPED_TRACE(path);
      const std::string token(endpoint["token"].text());
      HandWebSocket client = HandWebSocket::connect(endpoint_of(endpoint), path, headers(token));
      // A browser wants one of the protocols it offered named, and the token goes no further.
      EXPECT_EQ(contains(client.answer(), "\r\nSec-WebSocket-Protocol: murel.stream"),
                contains(headers(token), "murel.stream"));
      EXPECT_THAT(client.answer(), Not(HasSubstr(token)));
      if (admitted) {
        EXPECT_TRUE(path == std::string("/hid") ? frames_reach_the_board(client, deadline_after(1s))
                                                : pings_come(client, deadline_after(1s)));
      } else {
        // Turned away once its time for the token is out.
        EXPECT_TRUE(client.read_until_closed(patience()));
      }
    }
  }
  EXPECT_THAT(app.log(), Not(HasSubstr(stream["token"].text())));
  EXPECT_THAT(app.log(), Not(HasSubstr(trails["token"].text())));
}

TEST_F(Stream, AClientMaySendItsTokenAndFramesInTheWriteOfItsHandshake) {
  const Json trails = app.ok("runtime_engine_trail_stream");
  const std::vector<std::pair<std::string, std::function<std::string(std::string_view)>>> clients{
      {"a program", [](std::string_view) { return std::string(); }},
      {"the page", page_headers},
  };
  for (const auto& [name, headers] : clients) {
    SCOPED_TRACE(name);
    for (const auto& [endpoint, path] : {std::pair{stream, "/hid"}, std::pair{trails, "/trails"}}) {
      SCOPED_TRACE(path);
      const std::string token(endpoint["token"].text());
      const size_t seen = board.reports().size();
      HandWebSocket client =
          HandWebSocket::connect(endpoint_of(endpoint), path, headers(token),
                                 HandWebSocket::frame(Opcode::text, token) +
                                     HandWebSocket::frame(Opcode::binary, kPenFrame));
      if (path == std::string("/hid")) {
        EXPECT_EQ(board.await_reports(seen + 1).back(), report_of(5, "0102030405"));
        EXPECT_TRUE(frames_reach_the_board(client, deadline_after(1s)));
      } else {
        EXPECT_TRUE(pings_come(client, deadline_after(1s)));
      }
    }
  }
}

TEST_F(Stream, AHandshakeFromAnotherWebPageIsRefusedAtEitherStream) {
  const Json trails = app.ok("runtime_engine_trail_stream");
  const std::vector<std::pair<std::string, bool>> origins{
      {"", false},
      {page_origin(), false},
      {"https://example.com", true},
      {"null", true},
      {page_origin() + ".example.com", true},
      {"http://127.0.0.1:8080", true},
  };
  size_t refused_count = 0;
  for (const auto& [origin, refused] : origins) {
    SCOPED_TRACE(origin);
    const std::string headers = origin.empty() ? "" : fmt::format("Origin: {}\r\n", origin);
    for (const auto& [endpoint, path] : {std::pair{stream, "/hid"}, std::pair{trails, "/trails"}}) {
      SCOPED_TRACE(path);
      if (refused) {
        ++refused_count;
        try {
          HandWebSocket::connect(endpoint_of(endpoint), path, headers);
          ADD_FAILURE() << "upgraded";
        } catch (const std::runtime_error& error) {
          EXPECT_THAT(error.what(), HasSubstr("403 Forbidden"));
        }
        continue;
      }
      // As a program is, with its token as its first message.
      HandWebSocket client = HandWebSocket::connect(endpoint_of(endpoint), path, headers);
      client.send(Opcode::text, endpoint["token"].text());
      EXPECT_TRUE(path == std::string("/hid") ? frames_reach_the_board(client, deadline_after(1s))
                                              : pings_come(client, deadline_after(1s)));
    }
  }
  // Among those turned away.
  EXPECT_TRUE(eventually([&] {
    return count_of(app.log(), "refused another web page e=foreign origin") == refused_count;
  }));
  EXPECT_THAT(app.log(),
              HasSubstr(R"(hid stream refused another web page e=foreign origin "null")"));
}

TEST_F(Stream, StrangersAtEitherStreamHardlyGrowTheLog) {
  const Json trails = app.ok("runtime_engine_trail_stream");
  const auto knock = [](const Json& endpoint, bool with_a_handshake) {
    if (with_a_handshake) {
      HandWebSocket guessing = HandWebSocket::connect(endpoint_of(endpoint), "/");
      guessing.send(Opcode::text, "guess");
      guessing.send(Opcode::close, "");
      must(guessing.read_until_closed(patience()));
    } else {
      TcpStream junk = must(TcpStream::connect(endpoint_of(endpoint), patience()));
      must(junk.write("GET / HTTP/1.1\r\n\r\n", patience()));
      EXPECT_THAT(read_until_closed(junk), HasSubstr("400 Bad Request"));
    }
  };
  const size_t before = app.log().size();
  const size_t file_before = installation.log_file_text().size();
  const Instant start = steady_now();
  for (int i = 0; i < 1000; ++i) {
    knock(stream, i % 2 == 0);
    // A wrong token is no line of its own there.
    knock(trails, false);
  }
  const Duration elapsed = steady_now() - start;

  // Ten lines a stream in ten seconds, and the line that tells how many were left out.
  const auto windows = static_cast<size_t>(elapsed / 10s) + 1;
  const auto lines_of_knocks = [](std::string_view log) {
    return std::ranges::count_if(split(log, '\n'), [](std::string_view line) {
      return contains(line, "accept failed") || contains(line, "token") ||
             contains(line, "left out");
    });
  };
  const std::string grown = app.log().substr(before);
  EXPECT_LE(lines_of_knocks(grown), 2 * 11 * windows) << grown;
  EXPECT_LE(lines_of_knocks(installation.log_file_text().substr(file_before)), 2 * 11 * windows);
  // The lines that tell how many were left out are the strangers' too, and fill only their share of
  // the day's file.
  std::vector<std::string> left_out;
  ASSERT_TRUE(eventually([&] {
    left_out.clear();
    const std::string text = installation.log_file_text();
    for (const std::string_view line : split(text, '\n')) {
      if (contains(line, "left out") && contains(line, "stream that were turned away")) {
        left_out.emplace_back(line);
      }
    }
    return std::ranges::any_of(left_out,
                               [](std::string_view line) { return contains(line, "HID"); }) &&
           std::ranges::any_of(left_out,
                               [](std::string_view line) { return contains(line, "trail"); });
  })) << left_out.size();
  EXPECT_THAT(left_out, Each(EndsWith(" caused_by=peer")));
  HandWebSocket client = admitted();
  client.send(Opcode::binary, kPenFrame);
  EXPECT_THAT(board.await_reports(1), ElementsAre(BoardReport{5, {1, 2, 3, 4, 5}}));
}

}  // namespace
}  // namespace murel::test
