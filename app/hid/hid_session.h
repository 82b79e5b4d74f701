// The HID session: while one runs, reports from the engine, the page and the stream reach the
// phone. Any thread may use it. Starting and stopping wait, also for each other; the rest never
// does, request_shutdown included.
//
// A session whose worker has failed counts as running, and refuses reports, until it is stopped.
#pragma once

#include "app/diagnostics/topic_log.h"
#include "app/hid/hid_stream.h"
#include "app/hid/hid_transport.h"
#include "app/hid/session_args.h"
#include "app/serial/serial_link.h"
#include "app/usb/accessory.h"
#include "base/task_pool.h"

namespace murel {

// Records a session for diagnosis. Its calls never overlap, and must not start or stop a session.
class HidSessionRecorder {
 public:
  virtual ~HidSessionRecorder() = default;

  // `transport` is "aoa", or "serial" with the port.
  virtual void diag_session_start(std::string_view transport,
                                  const std::optional<std::string>& port) = 0;
  // May come when nothing is being recorded.
  virtual void diag_session_stop() = 0;
};

struct HidSessionServices {
  EventSink& events;
  UsbAccess usb;
  SerialLinkState& links;
  TopicLog& perf_log;
  // Set while a session runs whose worker has not failed.
  std::atomic<bool>& hid_active;
};

class HidSessionState {
 public:
  explicit HidSessionState(const HidSessionServices& services);
  ~HidSessionState();

  // Before the first session. Stop the session before the recorder goes.
  void set_recorder(HidSessionRecorder& recorder) { recorder_ = &recorder; }

  [[nodiscard]] Result<HidStreamEndpoint> start(const HidSessionStartArgs& args);
  // Both return once the queued reports are sent, but for whole taps that waited too long, and
  // nothing is left held down on the phone. The first is the page's; the second is for the rest of
  // the application, and answers whether a session ran.
  void stop();
  bool shutdown();
  // The shutdown for a thread that must not wait, such as the window thread: it stops the session
  // that runs or whose start was asked for before the call, a moment later on a thread of its own,
  // with the same lifts. A session whose start is asked for later is left alone.
  void request_shutdown();

  bool is_running() const;
  bool owner_is(std::string_view owner) const;
  // Fails with "session_not_running". A touch move that is shed under load counts as sent.
  Result<> send_report(HidReportKind kind, ByteView bytes);

 private:
  struct Running;

  Result<std::unique_ptr<HidTransport>> open_transport(const HidSessionStartArgs& args,
                                                       const std::vector<HidDeviceKind>& kinds);
  void work(Running& session, TopicLog* perf_log);
  std::unique_ptr<Running> take_running();
  uint64_t next_serial();
  void end(std::unique_ptr<Running> session);

  const HidSessionServices services_;
  HidSessionRecorder* recorder_ = nullptr;
  // Held through a whole start or stop; running_ changes only under both locks.
  std::mutex lifecycle_mutex_;
  mutable std::mutex mutex_;
  std::unique_ptr<Running> running_;
  // Counts the starts asked for, so that a requested stop knows which sessions are its own.
  uint64_t starts_begun_ = 0;
  TaskPool stopper_{"hid-session-end", 1};
};

}  // namespace murel
