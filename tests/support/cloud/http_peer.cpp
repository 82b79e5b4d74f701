#include "tests/support/cloud/http_peer.h"

#include "base/numbers.h"
#include "base/text.h"

namespace murel::test {
namespace {

bool read_more(TcpStream& stream, std::string& received) {
  const NetResult<std::string> bytes = stream.read_some(65536, kNever);
  received += bytes.value_or("");
  return bytes.has_value();
}

WireRequest parse_head(std::string_view head) {
  const std::vector<std::string_view> lines = split(head, '\n');
  const std::vector<std::string_view> words = split(lines.front(), ' ');
  WireRequest request{.method = std::string(words.at(0)), .target = std::string(words.at(1))};
  for (const std::string_view line : std::span(lines).subspan(1)) {
    const size_t colon = line.find(':');
    request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
  }
  return request;
}

std::optional<WireRequest> read_request(TcpStream& stream) {
  constexpr std::string_view kEndOfHead = "\r\n\r\n";
  std::string received;
  while (!contains(received, kEndOfHead)) {
    if (!read_more(stream, received)) {
      return std::nullopt;
    }
  }
  const size_t head_size = received.find(kEndOfHead);
  WireRequest request = parse_head(std::string_view(received).substr(0, head_size));
  request.body = received.substr(head_size + kEndOfHead.size());
  const size_t length =
      parse_integer<size_t>(request.header("Content-Length").value_or("0")).value();
  while (request.body.size() < length) {
    if (!read_more(stream, request.body)) {
      return std::nullopt;
    }
  }
  return request;
}

std::string head_form(const WireReply& reply) {
  using enum WireReply::Ending;
  if (reply.ending == never_begins) {
    return "";
  }
  std::string text = fmt::format("HTTP/1.1 {} Reply\r\n", reply.status);
  for (const auto& [name, value] : reply.headers) {
    text += fmt::format("{}: {}\r\n", name, value);
  }
  if (reply.ending != by_closing) {
    text +=
        fmt::format("Content-Length: {}\r\n", reply.body.size() + (reply.ending == whole ? 0 : 1));
  }
  return text + "\r\n";
}

// Until the client goes away or the peer stops.
void trickle_for_ever(TcpStream& stream, const WireReply& reply) {
  const bool lines = reply.trickle == WireReply::Trickle::header_lines;
  if (lines && !stream.write(fmt::format("HTTP/1.1 {} Reply\r\n", reply.status), kNever)) {
    return;
  }
  const std::string_view piece = lines ? "X-Trickle: 1\r\n" : "HTTP/1.1 100 Continue\r\n\r\n";
  while (this_thread::sleep_for(reply.byte_pause) && stream.write(piece, kNever)) {
  }
}

bool send_reply(TcpStream& stream, const WireReply& reply) {
  if (reply.ending == WireReply::Ending::never_begins) {
    return true;
  }
  if (reply.trickle != WireReply::Trickle::body) {
    trickle_for_ever(stream, reply);
    return false;
  }
  if (reply.byte_pause == Duration::zero()) {
    return stream.write(head_form(reply) + reply.body, kNever).has_value();
  }
  if (!stream.write(head_form(reply), kNever)) {
    return false;
  }
  for (const char byte : reply.body) {
    if (!this_thread::sleep_for(reply.byte_pause) || !stream.write({&byte, 1}, kNever)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> WireRequest::header(std::string_view name) const {
  for (const auto& [given, value] : headers) {
    if (equals_ignoring_case(given, name)) {
      return value;
    }
  }
  return std::nullopt;
}

std::vector<std::string> WireRequest::header_names() const {
  std::vector<std::string> all;
  for (const auto& [name, value] : headers) {
    all.push_back(name);
  }
  return all;
}

HttpPeer::HttpPeer(Handler handler)
    : handler_(std::move(handler)),
      listener_(must(TcpListener::bind({kLoopbackAddress, 0}))),
      origin_(fmt::format("http://{}:{}", kLoopbackAddress, listener_.port())),
      acceptor_(Thread::start_essential("test-http", [this] { accept_connections(); })) {}

void HttpPeer::accept_connections() {
  std::vector<Thread> connections;
  while (!this_thread::stop_requested()) {
    if (NetResult<TcpStream> accepted = listener_.accept()) {
      ++accepted_;
      connections.push_back(Thread::start_essential(
          "test-http-peer",
          [this, stream = std::make_shared<TcpStream>(std::move(*accepted))] { serve(*stream); }));
    }
  }
}

void HttpPeer::serve(TcpStream& stream) const {
  using enum WireReply::Ending;
  while (const std::optional<WireRequest> request = read_request(stream)) {
    const WireReply reply = handler_(*request);
    if (!send_reply(stream, reply) || reply.ending == by_closing || reply.ending == cut_short) {
      break;
    }
  }
  stream.shut_down_sending();
}

}  // namespace murel::test
