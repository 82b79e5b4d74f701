#include "app/cursor_link/raw_test/control_listener.h"

#include "base/numbers.h"
#include "base/text.h"

namespace murel {
namespace {

constexpr size_t kMaxRequestSize = 2048;
// For the whole line: clients are served in turn, so a slow one holds up the rest.
constexpr Duration kClientTimeout = 2s;
constexpr Duration kPauseAfterError = 100ms;

std::optional<std::string> read_request(TcpStream& client) {
  const Instant deadline = deadline_after(kClientTimeout);
  std::string request;
  while (request.size() < kMaxRequestSize && !contains(request, "\n")) {
    const NetResult<std::string> more =
        client.read_some(kMaxRequestSize - request.size(), deadline);
    if (!more) {
      return more.error().kind == NetError::Kind::closed ? std::optional(request) : std::nullopt;
    }
    request += *more;
  }
  return request.substr(0, request.find('\n'));
}

}  // namespace

Result<uint16_t> RawTestControl::start(uint16_t port) {
  NetResult<TcpListener> bound = TcpListener::bind({kLoopbackAddress, port});
  if (!bound) {
    return fail("raw_test_control_bind_failed: {}", bound.error().text);
  }
  const auto listener = std::make_shared<TcpListener>(std::move(*bound));
  const uint16_t bound_port = listener->port();
  Result<Thread> thread =
      Thread::start("mirror-raw-test-control", [this, listener] { accept_loop(*listener); });
  if (!thread) {
    return fail("raw_test_control_spawn_failed: {}", thread.error());
  }
  thread_ = std::move(*thread);
  return bound_port;
}

void RawTestControl::accept_loop(TcpListener& listener) {
  while (!this_thread::stop_requested()) {
    if (NetResult<TcpStream> client = listener.accept()) {
      serve(*client);
    } else if (client.error().kind != NetError::Kind::stopped) {
      log_.console_only("[MURawTest] control accept failed: " + client.error().text);
      this_thread::sleep_for(kPauseAfterError);
    }
  }
}

void RawTestControl::serve(TcpStream& client) {
  const std::optional<std::string> request = read_request(client);
  if (!request) {
    return;
  }
  const Result<> outcome = run(*request);
  const Json reply = Json::object({{"error", outcome ? Json() : Json(outcome.error())},
                                   {"ok", outcome.has_value()},
                                   {"status", to_json(test_.status()).canonical().value()}});
  ignore_error(client.write(reply.dump() + '\n', deadline_after(kClientTimeout)),
               "a client that has gone needs no reply");
}

Result<> RawTestControl::run(std::string_view request) {
  const std::vector<std::string_view> words = split_words(request);
  const auto is = [&](std::string_view command, size_t arguments) {
    return words.size() == 1 + arguments && words[0] == command;
  };
  if (is("STATUS", 0)) {
    return {};
  }
  if (is("STOP", 0)) {
    return test_.end();
  }
  if (is("START", 0)) {
    return fail("raw_test_enable_in_diagnostics_first");
  }
  if (is("ORIENTATION", 1)) {
    return test_.set_orientation(words[1]);
  }
  if (is("TAP", 2)) {
    const std::optional<double> x = parse_double(words[1]);
    const std::optional<double> y = parse_double(words[2]);
    return x && y ? test_.tap(*x, *y) : fail("raw_test_point_invalid");
  }
  return fail("raw_test_control_command_invalid");
}

}  // namespace murel
