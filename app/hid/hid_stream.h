// A WebSocket server on loopback through which the page feeds a session without a command for each
// report. It serves one client at a time, whose first message must be the token unless it offered
// the token in its handshake; after that each binary message is 4B | version 1 | kind | length |
// report, and text is ignored.
#pragma once

#include <atomic>

#include "app/hid/held_contacts.h"
#include "app/hid/report_queue.h"
#include "base/json_record.h"
#include "base/log_rate.h"
#include "base/thread.h"
#include "host/events.h"
#include "pal/web_socket_admission.h"

namespace murel {

struct HidStreamEndpoint {
  std::string url{};
  std::string token{};

  void describe(Fields& fields) {
    fields.add("url", url);
    fields.add("token", token);
  }
};

// None for a message that is no valid frame.
std::optional<HidReport> hid_stream_decode(ByteView message);

// Serves until it is destroyed.
class HidStream {
 public:
  // While `session_active` is clear a connection's end is not reported: the cause already was.
  [[nodiscard]] static Result<std::unique_ptr<HidStream>> start(
      ReportQueue& queue, EventSink& events, const std::atomic<bool>& session_active);

  const HidStreamEndpoint& endpoint() const { return endpoint_; }

 private:
  HidStream(uint16_t port, ReportQueue& queue, EventSink& events,
            const std::atomic<bool>& session_active);

  // What one connection has put down or pressed. It starts with nothing.
  struct Contacts {
    ContactMask mask;
    HeldInput held;
  };

  WebSocketAdmission::Rules admission_rules();
  void serve();
  void turn_away(WebSocketAdmission::TurnedAway why, const NetError& error,
                 const std::string& peer);
  void relay(WebSocket& client, const std::string& peer, Contacts& contacts);
  bool enqueue(const HidReport& report, Contacts& contacts);
  void let_go(Contacts& contacts);
  // A client that closed in order is no failure.
  void report_disconnection(std::string_view message, bool closed_in_order, std::string_view peer);

  const HidStreamEndpoint endpoint_;
  ReportQueue& queue_;
  EventSink& events_;
  const std::atomic<bool>& session_active_;
  // Any local program can connect, as often as it likes.
  LogRate turned_away_log_{"connections to the HID stream that were turned away",
                           {.lines = 10, .window = 10s}};
  std::unique_ptr<WebSocketAdmission> admission_;
  Thread thread_;
};

}  // namespace murel
