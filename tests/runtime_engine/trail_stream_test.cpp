#include "app/runtime_engine/trail_stream.h"

#include <gmock/gmock.h>

#include "base/numbers.h"
#include "base/text.h"
#include "tests/support/basics/basics.h"
#include "tests/support/basics/hand_web_socket.h"

namespace murel::test {
namespace {

using engine::TrailSnapshot;

Endpoint endpoint_of(const engine::TrailStreamEndpoint& stream) {
  const std::string_view port = split(split(stream.url, ':').at(2), '/').at(0);
  return {kLoopbackAddress, parse_integer<uint16_t>(port).value()};
}

TEST(TrailStream, AClientThatSendsACloseIsLetGoAlsoWhenItKeepsItsConnection) {
  engine::TrailSnapshotSlot slot;
  RuntimePerfLog perf_log{std::nullopt};
  engine::TrailStream trails(slot, perf_log);
  const engine::TrailStreamEndpoint stream = must(trails.start());

  using Opcode = HandWebSocket::Opcode;
  HandWebSocket lingering = HandWebSocket::connect(endpoint_of(stream), "/trails");
  lingering.send(Opcode::text, stream.token);
  lingering.send(Opcode::close, "");
  const std::vector<HandWebSocket::Frame> answer = must(lingering.read_until_closed(patience()));
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(answer.back().opcode, Opcode::close);

  WebSocket next = must(WebSocket::connect(endpoint_of(stream), "/trails", patience()));
  must(next.send(WebSocket::MessageKind::text, stream.token, patience()));
  TrailSnapshot snapshot{.timestamp_ms = 7};
  snapshot.fingers[1] = engine::Position{25, 50};
  std::string seen;
  EXPECT_TRUE(eventually([&] {
    slot.publish(snapshot);
    const NetResult<WebSocket::Message> message = next.read(deadline_after(10ms));
    seen = message ? message->bytes : seen;
    return message.has_value();
  }));
  EXPECT_EQ(seen, R"({"fingers":[[1.0,1.0,25.0,50.0]],"timestampMs":7.0})");
}

}  // namespace
}  // namespace murel::test
