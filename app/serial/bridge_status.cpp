#include "app/serial/bridge_status.h"

#include "app/serial/log.h"
#include "app/serial/stoppable_pop.h"
#include "base/numbers.h"
#include "base/overloaded.h"

namespace murel {
namespace {

constexpr size_t kMaxUplinkFrames = 64;
// A board sends a status line of a hundred bytes or so every second; one that sends thousands, or
// long ones, is held back. Counted in bytes too, as a line may be of up to 4 KiB, and one such line
// gets through.
constexpr LogBudget kStatusLogBudget{
    .lines = 20, .bytes = 8 * 1024, .longest_line = 4 * 1024 + 256, .window = 10s};
// The clamp changes at most once in three status lines, so a board that keeps it changing is held
// back too, but never by its status lines.
constexpr LogBudget kClampLogBudget{.lines = 10, .window = 10s};

template <class T>
void replace_if_given(std::optional<T>& committed, const std::optional<T>& pending) {
  if (pending) {
    committed = pending;
  }
}

}  // namespace

BridgeStatus::BridgeStatus(std::string port_name, const SerialSwitches& switches)
    : port_name_(std::move(port_name)),
      switches_(switches),
      log_rate_("the bridge's status lines", kStatusLogBudget,
                [](std::string_view text) { kSerialLog.warn("{}", text); }),
      clamp_log_rate_("the bridge's clamp changes", kClampLogBudget) {}

std::optional<BridgeLine> LineSubscription::next(Instant deadline) {
  // Asked first, so that a board that never falls silent cannot stretch a wait.
  return steady_now() < deadline ? pop_unless_stopped(*lines_, deadline) : std::nullopt;
}

void BridgeStatus::handle_line(std::string_view text) {
  std::optional<FirmwareLoad> load = serial_load_parse(text);
  const BridgeLine line = serial_line_classify(text);
  if (load) {
    const std::string logged =
        fmt::format("esp32 firmware load port={} load={}", port_name_, load->line);
    if (log_rate_.admit_line(logged.size())) {
      kSerialLog.caused_by_peer().info("{}", logged);
    }
  }
  const std::lock_guard lock(mutex_);
  if (load) {
    clamp_.track(*load, switches_.load_clamp, log_rate_, clamp_log_rate_);
    load_ = std::move(load);
    load_received_at_ = steady_now();
  }
  apply(line);
  std::erase_if(subscribers_, [&](const auto& subscriber) {
    const std::shared_ptr<Queue<BridgeLine>> lines = subscriber.lock();
    return !lines || !lines->push(line);
  });
}

void BridgeStatus::apply(const BridgeLine& line) {
  using namespace bridge_line;
  std::visit(
      Overloaded{
          [&](const Mac& mac) { pending_ = {.board_id = mac.board_id}; },
          [&](const Name& name) { pending_.name = name.name; },
          [&](const Version& version) { pending_.firmware_version = version.text; },
          [&](const Handshake& handshake) { commit_handshake(handshake.protocol); },
          // Here and not by whoever asked for it, so that a restart just after it is not missed.
          [&](const AppLinkArmed&) { app_link_armed_ = true; },
          [&](const HidStatus& status) {
            identity_.hid_readiness = status.ready ? HidReadiness::ready : HidReadiness::not_ready;
          },
          [](const auto&) {},
      },
      line);
}

void BridgeStatus::commit_handshake(uint32_t protocol) {
  replace_if_given(identity_.board_id, pending_.board_id);
  replace_if_given(identity_.name, pending_.name);
  replace_if_given(identity_.firmware_version, pending_.firmware_version);
  pending_ = {};
  identity_.protocol = protocol;
  identity_.hid_readiness = HidReadiness::unreported;
  identity_.handshake_sequence = ++handshake_count_;
  app_link_armed_ = false;
  clamp_ = {};
  load_.reset();
}

void BridgeStatus::handle_frame(Bytes frame) {
  {
    const std::lock_guard lock(mutex_);
    if (uplink_frames_.size() >= kMaxUplinkFrames) {
      uplink_frames_.pop_front();
    }
    uplink_frames_.push_back(std::move(frame));
  }
  uplink_changed_.notify_one();
}

void BridgeStatus::begin_reading() {
  const std::lock_guard lock(mutex_);
  identity_ = pending_ = {};
  reading_ = true;
}

void BridgeStatus::end_reading() {
  const std::lock_guard lock(mutex_);
  reading_ = false;
  uplink_changed_.notify_all();
}

void BridgeStatus::end_subscriptions() {
  const std::lock_guard lock(mutex_);
  for (const auto& subscriber : std::exchange(subscribers_, {})) {
    if (const std::shared_ptr<Queue<BridgeLine>> lines = subscriber.lock()) {
      lines->close();
    }
  }
}

BridgeIdentity BridgeStatus::identity() const {
  const std::lock_guard lock(mutex_);
  return identity_;
}

BridgeIdentity BridgeStatus::unconfirmed_identity() const {
  const std::lock_guard lock(mutex_);
  return pending_;
}

std::optional<uint32_t> BridgeStatus::protocol() const {
  const std::lock_guard lock(mutex_);
  return identity_.protocol;
}

uint64_t BridgeStatus::handshake_count() const {
  const std::lock_guard lock(mutex_);
  return handshake_count_;
}

std::optional<FirmwareLoad> BridgeStatus::firmware_load() const {
  const std::lock_guard lock(mutex_);
  std::optional<FirmwareLoad> load = load_;
  if (load) {
    load->age_ms = saturating_cast<uint64_t>(whole_millis(steady_now() - load_received_at_));
  }
  return load;
}

bool BridgeStatus::load_clamped() const {
  const std::lock_guard lock(mutex_);
  return clamp_.clamped();
}

void BridgeStatus::reset_touch_rate() {
  const std::lock_guard lock(mutex_);
  clamp_ = {};
}

void BridgeStatus::release_clamp() {
  const std::lock_guard lock(mutex_);
  clamp_.release();
}

LineSubscription BridgeStatus::subscribe() {
  LineSubscription subscription;
  const std::lock_guard lock(mutex_);
  subscribers_.push_back(subscription.lines_);
  return subscription;
}

std::optional<Bytes> BridgeStatus::next_uplink_frame(Duration timeout) {
  std::unique_lock lock(mutex_);
  this_thread::wait_until(uplink_changed_, lock, deadline_after(timeout),
                          [this] { return !uplink_frames_.empty() || !reading_; });
  return uplink_frames_.empty() ? std::nullopt : std::optional(uplink_frames_.pop_front());
}

}  // namespace murel
