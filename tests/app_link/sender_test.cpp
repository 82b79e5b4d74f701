#include <gmock/gmock.h>

#include "app/app_link/route_pump.h"
#include "tests/support/basics/basics.h"
#include "tests/support/basics/manual_clock.h"

namespace murel::test {
namespace {

using Kind = AppLinkSendError::Kind;

// Each letter of a script is one call's outcome: b(usy), c(losed), o(ther), or a dot for success.
class ScriptedTransport final : public AppLinkTransport {
 public:
  AppLinkResult<> send_frame(ByteView frame) override {
    sent.push({frame.begin(), frame.end()});
    const std::lock_guard lock(gate);
    return next(sends);
  }
  AppLinkResult<> send_cursor_frame(ByteView frame, const CursorFrameOptions&) override {
    return send_frame(frame);
  }
  AppLinkResult<std::optional<Bytes>> receive_frame(Duration) override {
    MUREL_TRY(next(receives));
    return app_link_encode_frame({FrameType::blob_end, 0, Bytes(4)});
  }

  std::string sends;
  std::string receives;
  Queue<Bytes> sent;
  std::mutex gate;

 private:
  static AppLinkResult<> next(std::string& script) {
    const char outcome = script.empty() ? '.' : script[0];
    script.erase(0, 1);
    if (outcome == '.') {
      return {};
    }
    return fail(AppLinkSendError{outcome == 'b'   ? Kind::busy
                                 : outcome == 'c' ? Kind::closed
                                                  : Kind::other});
  }
};

class Sender : public testing::Test {
 protected:
  std::shared_ptr<AppLinkSender> make(CursorRoute kind) {
    return std::make_shared<AppLinkSender>(transport, kind, 247, diagnostics);
  }

  const std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  SerialDiagnostics diagnostics;
};

TEST_F(Sender, FailsAtTheFourthBusyInARowAndThenSendsOnlyKeepalives) {
  const auto sender = make(CursorRoute::esp32_usb);
  transport->sends = "bbb.bbcbb";
  while (!transport->sends.empty()) {
    EXPECT_FALSE(sender->failed());
    ignore_error(sender->send_cursor_packet({}, true, 0),
                 "whether the sender has failed is checked at each turn");
  }
  EXPECT_EQ(error_of(sender->send_cursor_packet({}, true, 0)).kind, Kind::busy);
  EXPECT_EQ(error_of(sender->send_message(app_link::Text{"x"})).kind, Kind::busy);
  must(sender->send_keepalive());
  EXPECT_EQ(transport->sent.size(), 10U);
  EXPECT_EQ(diagnostics.census()[Census::skipped_absent], 1U);

  transport->receives = ".c";
  RoutePump(transport, sender, nullptr, real_clock()).run();
  EXPECT_FALSE(sender->failed());
}

TEST_F(Sender, ATextEndsAtThePartThatFails) {
  transport->sends = ".c";
  const app_link::Text text{std::string(500, 'x')};
  EXPECT_EQ(error_of(make(CursorRoute::esp32_usb)->send_message(text)).kind, Kind::closed);
  EXPECT_EQ(transport->sent.size(), 2U);
}

TEST_F(Sender, TheOutboxKeepsOnlyTheNewestPacketAndSendsItBeforeTheEnd) {
  auto sender = make(CursorRoute::lan);
  {
    const std::lock_guard slow_line(transport->gate);
    must(sender->send_cursor_packet({1}, true, 0));
    transport->sent.pop(patience());
    must(sender->send_cursor_packet({2}, true, 0));
    must(sender->send_message(app_link::CursorPacket{{3}}));
  }
  sender.reset();

  EXPECT_EQ(transport->sent.try_pop().value().at(6), 3);
  EXPECT_EQ(diagnostics.census()[Census::folded_outbox], 1U);
  EXPECT_EQ(diagnostics.census()[Census::completed_ok], 2U);
}

TEST_F(Sender, ThePumpEndsAtTheTenthReadErrorInARow) {
  ManualClock clock;
  transport->receives = "ooooooooo.ooooobooooo.";
  RoutePump(transport, make(CursorRoute::esp32_usb), nullptr, clock).run();
  EXPECT_EQ(transport->receives, ".");
}

}  // namespace
}  // namespace murel::test
