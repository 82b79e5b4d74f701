// The heart of the phone link: its record under the link lock, its log and trust store, and the
// transitions that end a connection. The line handlers, the cursor stream and the raw-touch test
// are built on it. Any thread may call it.
//
// The link lock is never held while something is sent, logged or emitted. A turn at the trust store
// may be held while it is taken, never the other way round.
#pragma once

#include <condition_variable>

#include "app/cursor_link/link_log.h"
#include "app/cursor_link/link_record.h"
#include "app/cursor_link/stranger_replies.h"
#include "app/cursor_link/trust_store.h"
#include "base/log_rate.h"
#include "host/events.h"

namespace murel {

// The error of what needs a linked phone, when none is.
inline constexpr std::string_view kNoPeer = "no_peer";

inline constexpr Logger kDisplayLog{"murel::display_diag"};

class PhoneLink {
 public:
  // The record, for as long as this object lives: `link.record()->route` locks for one expression.
  class LockedRecord {
   public:
    LinkRecord* operator->() const { return &record_; }

   private:
    friend class PhoneLink;
    LockedRecord(std::mutex& mutex, LinkRecord& record) : lock_(mutex), record_(record) {}

    std::lock_guard<std::mutex> lock_;
    LinkRecord& record_;
  };

  // `on_peer_gone` runs, without any lock, before the page hears that the link is offline.
  PhoneLink(EventSink& events, Clock& clock, const Folders& folders, LinkLog::Console console,
            std::function<void()> on_peer_gone);

  LockedRecord record() { return {mutex_, record_}; }
  // Answers `ready`, which is asked under the link lock and again after each notify_waiters().
  bool wait_for(Duration limit, const std::function<bool(LinkRecord&)>& ready);
  void notify_waiters() { signal_.notify_all(); }

  // Also keeps the sender's path alive.
  bool source_is_peer(const LineSource& source);
  // Whose budget in the log a line from `source` takes.
  LinkLog::Cause cause_of(const LineSource& source);
  [[nodiscard]] Result<LineSource> active_target();

  // What a reply answers; to anyone else than the peer, each kind has its own allowances.
  enum class Answering { line, discovery };
  // A reply that is lost is asked for again, but the log tells of it. One to the peer waits a
  // moment while the socket's buffer is full. One to anyone else never waits, and only so many of
  // them go out each second (StrangerReplies).
  void reply(const LineSource& source, std::string_view line,
             Answering answering = Answering::line);
  // The same, for a reply that costs something to make: `make` runs only once the reply may go,
  // and nothing is sent when it makes an empty line.
  void reply_with(const LineSource& source, Answering answering,
                  const std::function<std::string()>& make);
  void emit_status(const CursorLinkStatus& status);
  // An incompatible status that another than the phone caused. Anyone on the LAN can make each of
  // its HELLOs a change, so the page hears of them at most once a second: one that comes sooner is
  // held back, and the latest is told once the second is over (tell_held_back_status).
  void emit_strangers_status(const CursorLinkStatus& status);
  // Called on the receiving thread with each datagram, and at least once a second.
  void tell_held_back_status();
  // The members of `report`, after the kind.
  void emit_report(std::string_view kind, const Json& report);

  void check_path_timeouts();
  void on_usb_lost(const BridgeLink& bridge);
  void go_offline(SwitchReason reason);
  [[nodiscard]] Result<> unpair();

  EventSink& events;
  Clock& clock;
  const Folders& folders;
  LinkLog log;
  // The phone decides how often its display reports come, and a report is up to 6 KiB.
  LogRate display_log_rate{"the phone's display reports",
                           {.bytes = 24 * 1024, .window = 10s},
                           [](std::string_view text) { kDisplayLog.warn("{}", text); }};
  // Each handshake of a paired phone saves its trust again, and so fails again in a folder that
  // cannot be written.
  LogRate trust_save_log_rate{"the phone's handshakes", {.lines = 2, .window = 60s}};
  // Anyone may ask, and each of its lines is answered.
  LogRate failed_reply_log_rate{"the phone link's replies that could not be sent",
                                {.lines = 5, .window = 10s}};
  // Strangers decide how many are held back; the phone's own failures keep their budget.
  LogRate held_back_reply_log_rate{"the phone link's replies that were held back",
                                   {.lines = 5, .window = 10s}};
  const TrustStore trust;

 private:
  void announce_loss(SwitchReason reason);
  // Counts one more reply to another than the peer, if it may go.
  bool take_stranger_reply(const LineSource& source, Answering answering);
  // False when there was none.
  bool forget_peer();

  const std::function<void()> on_peer_gone_;
  std::mutex mutex_;
  std::condition_variable_any signal_;
  LinkRecord record_;
  // Under the link lock.
  Instant strangers_status_quiet_until_{};
  bool strangers_status_held_back_ = false;
  StrangerReplies line_replies_{kEachSendersReplies, kAllStrangersReplies};
  StrangerReplies discovery_replies_{kEachDiscoverersReplies, kAllDiscoverersReplies};
};

}  // namespace murel
