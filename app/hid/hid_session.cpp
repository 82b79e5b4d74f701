#include "app/hid/hid_session.h"

#include "app/hid/aoa_transport.h"
#include "app/hid/hid_worker.h"
#include "app/hid/serial_transport.h"
#include "app/hid/session_event.h"
#include "base/scope_exit.h"
#include "base/text.h"

namespace murel {
namespace {

auto not_running() { return fail("session_not_running"); }

std::vector<HidDeviceKind> without_repeats(const std::vector<HidDeviceKind>& kinds) {
  std::vector<HidDeviceKind> distinct;
  for (const HidDeviceKind kind : kinds) {
    if (std::ranges::find(distinct, kind) == distinct.end()) {
      distinct.push_back(kind);
    }
  }
  return distinct;
}

std::string log_form(const TransportChoice& transport) {
  return transport.serial_port ? fmt::format("Serial {{ port: {} }}", quote(*transport.serial_port))
                               : "Aoa";
}

}  // namespace

struct HidSessionState::Running {
  ~Running() {
    // The stream goes first, so that it does not report the closed queue.
    stream.reset();
    queue.close();
    // The worker still sends what is queued; the request only cuts its waits for a stuck link
    // short.
    worker.stop_and_join();
  }

  uint64_t serial = 0;
  std::optional<std::string> owner;
  ContactMask contacts;
  ReportQueue queue;
  std::unique_ptr<HidTransport> transport;
  Thread worker;
  std::unique_ptr<HidStream> stream;
};

HidSessionState::HidSessionState(const HidSessionServices& services) : services_(services) {}
HidSessionState::~HidSessionState() = default;

Result<HidStreamEndpoint> HidSessionState::start(const HidSessionStartArgs& args) {
  // Before the lock: a stop requested after this call has to find this session.
  const uint64_t serial = next_serial();
  const std::lock_guard lifecycle(lifecycle_mutex_);
  if (running_) {
    return fail("session_already_running");
  }
  if (args.devices.empty()) {
    return fail("no_devices_requested");
  }
  const std::vector<HidDeviceKind> kinds = without_repeats(args.devices);
  Result<std::unique_ptr<HidTransport>> transport = open_transport(args, kinds);
  MUREL_TRY(transport);
  kHidLog.info("hid session registered device={} devices={} transport={}", args.device_selector,
               to_json(kinds).dump(), log_form(args.transport));

  auto session = std::make_unique<Running>();
  session->serial = serial;
  session->owner = args.owner;
  session->transport = std::move(*transport);
  TopicLog* const perf_log = args.runtime_perf_logging ? &services_.perf_log : nullptr;
  Result<Thread> worker = Thread::start(
      "hid-session", [this, &running = *session, perf_log] { work(running, perf_log); });
  if (!worker) {
    kHidLog.warn("spawn hid worker failed: {}", worker.error());
    session->transport->close();
    return fail("hid_worker_spawn_failed");
  }
  session->worker = std::move(*worker);
  auto stream = HidStream::start(session->queue, services_.events, services_.hid_active);
  MUREL_TRY(stream);
  session->stream = std::move(*stream);

  // Before a report can come, whose failure would clear the flag and whose count the recording
  // wants.
  services_.hid_active = true;
  if (recorder_ != nullptr) {
    recorder_->diag_session_start(args.transport.name(), args.transport.serial_port);
  }
  const std::lock_guard lock(mutex_);
  running_ = std::move(session);
  return running_->stream->endpoint();
}

Result<std::unique_ptr<HidTransport>> HidSessionState::open_transport(
    const HidSessionStartArgs& args, const std::vector<HidDeviceKind>& kinds) {
  if (args.transport.serial_port) {
    const auto link = services_.links.open(*args.transport.serial_port);
    MUREL_TRY(link);
    (*link)->status().reset_touch_rate();
    return hid_transport_over_serial(*link);
  }
  const std::lock_guard lock(services_.usb.lock);
  const Result<UsbDeviceId> phone = services_.usb.backend.find_by_platform_id(args.device_selector);
  if (!phone) {
    return fail("device_not_found");
  }
  return hid_transport_open_aoa(services_.usb, *phone, kinds);
}

void HidSessionState::work(Running& session, TopicLog* perf_log) {
  const ScopeExit finish([&] {
    session.queue.close();
    std::exchange(session.transport, nullptr)->close();
    kHidLog.info("hid session worker exited");
  });
  HidWorker worker(session.queue, *session.transport, services_.links.diagnostics(), perf_log,
                   services_.usb.clock);
  const HidSendOutcome outcome = worker.run();
  if (!outcome) {
    services_.hid_active = false;
    // Before the event, so that whoever hears of the failure is also refused.
    session.queue.close();
    const bool lost = outcome.error().kind == HidSendFailure::Kind::lost;
    hid_session_emit(services_.events, lost ? "runtime_device_lost" : "hid_send_failed",
                     outcome.error().message);
  }
}

void HidSessionState::stop() {
  const std::lock_guard lifecycle(lifecycle_mutex_);
  end(take_running());
}

bool HidSessionState::shutdown() {
  const std::lock_guard lifecycle(lifecycle_mutex_);
  if (!running_) {
    return false;
  }
  kHidLog.info("stopping hid session from lifecycle hook");
  end(take_running());
  return true;
}

void HidSessionState::request_shutdown() {
  uint64_t latest = 0;
  {
    const std::lock_guard lock(mutex_);
    latest = starts_begun_;
  }
  const bool posted = stopper_.post([this, latest] {
    const std::lock_guard lifecycle(lifecycle_mutex_);
    std::unique_ptr<Running> session;
    {
      const std::lock_guard lock(mutex_);
      if (running_ && running_->serial <= latest) {
        session = std::move(running_);
      }
    }
    if (session) {
      kHidLog.info("stopping hid session from lifecycle hook");
      end(std::move(session));
    }
  });
  if (!posted) {
    kHidLog.warn("hid session stop could not be handed over; stopping in place");
    (void)shutdown();
  }
}

uint64_t HidSessionState::next_serial() {
  const std::lock_guard lock(mutex_);
  return ++starts_begun_;
}

std::unique_ptr<HidSessionState::Running> HidSessionState::take_running() {
  const std::lock_guard lock(mutex_);
  return std::move(running_);
}

void HidSessionState::end(std::unique_ptr<Running> session) {
  print_beside_log(
      fmt::format("[VUZoz] stop_session called (had_session={})\n", session != nullptr));
  session.reset();
  services_.hid_active = false;
  if (recorder_ != nullptr) {
    recorder_->diag_session_stop();
  }
}

bool HidSessionState::is_running() const {
  const std::lock_guard lock(mutex_);
  return running_ != nullptr;
}

bool HidSessionState::owner_is(std::string_view owner) const {
  const std::lock_guard lock(mutex_);
  return running_ && running_->owner == owner;
}

Result<> HidSessionState::send_report(HidReportKind kind, ByteView bytes) {
  const std::optional<HidReport> report = HidReport::from(kind, bytes);
  if (!report) {
    return fail("invalid_report_length");
  }
  const std::lock_guard lock(mutex_);
  if (!running_) {
    return not_running();
  }
  switch (running_->queue.offer(*report, running_->contacts.classify(*report))) {
    case ReportQueue::Offered::closed: return not_running();
    case ReportQueue::Offered::dropped:
      kHidLog.trace("hid direct path dropped touch move under backpressure depth={}",
                    running_->queue.depth());
      break;
    case ReportQueue::Offered::queued: break;
  }
  return {};
}

}  // namespace murel
