// Sends to the phone's app over one route. Any thread may use it.
//
// After four busy results in a row it counts as failed, and refuses everything but keepalives at
// once, so that a dead line does not hold up its callers. Traffic from the link revives it.
#pragma once

#include "app/app_link/app_link_message.h"
#include "app/app_link/app_link_transport.h"
#include "app/app_link/cursor_route.h"

namespace murel {

class AppLinkSender {
 public:
  AppLinkSender(std::shared_ptr<AppLinkTransport> transport, CursorRoute kind, size_t max_payload,
                SerialDiagnostics& diagnostics);

  bool failed() const { return failed_; }

  // `send_time_us` is when the sample was taken, by micros_since_origin.
  [[nodiscard]] AppLinkResult<> send_cursor_packet(const CursorPacketBytes& packet,
                                                   bool replaceable, uint64_t send_time_us);
  // Waits for the writes; a cursor packet only goes into the outbox.
  [[nodiscard]] AppLinkResult<> send_message(const AppLinkMessage& message);
  [[nodiscard]] AppLinkResult<> send_keepalive();

  void note_traffic();

 private:
  AppLinkResult<> counted(AppLinkResult<> result);
  bool skips_cursor_packet();
  void put_in_outbox(const CursorPacketBytes& packet);
  std::optional<CursorPacketBytes> take_from_outbox();
  void submit(const CursorPacketBytes& packet);
  std::string_view kind_name() const;

  const std::shared_ptr<AppLinkTransport> transport_;
  const CursorRoute kind_;
  SerialDiagnostics& diagnostics_;
  std::atomic<uint32_t> busy_in_a_row_ = 0;
  std::atomic<bool> failed_ = false;

  // Held while a message is sent: the receiver drops two texts whose parts interleave.
  std::mutex message_mutex_;
  AppLinkEncoder encoder_;

  // The outbox holds one packet, the newest.
  std::mutex outbox_mutex_;
  std::condition_variable_any outbox_filled_;
  std::optional<CursorPacketBytes> outbox_;
  uint64_t superseded_ = 0;
  std::atomic<uint64_t> slow_submits_ = 0;
  Thread outbox_thread_;
};

}  // namespace murel
