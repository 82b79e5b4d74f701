// The raw-touch test: single taps go straight into the HID session, past the engine, and the phone
// reports where they landed. At most one session runs. Any thread may call.
//
// What can finish late names its session, so that it never acts on the one that follows.
#pragma once

#include <atomic>

#include "app/cursor_link/cal_report.h"
#include "app/cursor_link/phone_link.h"

namespace murel {

inline constexpr const char* kRawTestFolder = "mirror-raw-test-logs";

// The phone's names; they differ from the engine's orientations.
enum class RawTestOrientation { portrait, landscape, reverse_landscape };
constexpr auto enum_names(RawTestOrientation) {
  return names("portrait", "landscape", "reverseLandscape");
}

// What the test needs of the HID session.
class TouchOutput {
 public:
  virtual ~TouchOutput() = default;

  virtual bool is_running() const = 0;
  virtual bool owner_is(std::string_view owner) const = 0;
  virtual Result<> send_touch(ByteView report) = 0;
  // Returns once the session is stopped.
  virtual void shutdown() = 0;
};

struct RawTestBeginOptions {
  bool self_test = false;

  void describe(Fields& fields);
};

struct RawTestStatus {
  std::optional<std::string> session_id;
  std::optional<RawTestOrientation> orientation;
  std::optional<std::string> log_path;

  void describe(Fields& fields);
};

// One injected tap.
struct EmitInfo {
  double x_pct = 0;
  double y_pct = 0;
  uint32_t x_logical = 0;
  uint32_t y_logical = 0;
  std::array<uint8_t, 11> report_down{};
  uint64_t epoch = 0;
  int32_t capture_display_id = 0;
  uint32_t ready_seq = 0;
  uint64_t point_index = 0;
  uint64_t at_ms = 0;

  void describe(Fields& fields);
};

struct RawTestSession {
  std::string id;
  bool self_test = false;
  Instant started;
  std::optional<Path> log_path;
  RawTestOrientation orientation = RawTestOrientation::portrait;
  int32_t requested_display_id = 0;
  int32_t capture_display_id = 0;
  uint32_t ready_seq = 0;
  // Shared with the copies, which is how a sweep learns that it should stop.
  std::shared_ptr<std::atomic<bool>> end_requested = std::make_shared<std::atomic<bool>>(false);

  uint64_t millis_at(Instant now) const { return whole_millis(now - started); }
  // "<prefix>-<UTC date>-<time>-<start of the id>.<extension>".
  std::string file_name(std::string_view prefix, std::string_view extension) const;
};

class RawTest {
 public:
  RawTest(PhoneLink& link, TouchOutput& hid) : link_(link), hid_(hid) {}

  // These wait for the phone, or for the length of a tap, and act on whichever session runs.
  [[nodiscard]] Result<RawTestStatus> begin(const RawTestBeginOptions& options);
  [[nodiscard]] Result<> tap(double x_pct, double y_pct);
  [[nodiscard]] Result<> set_orientation(std::string_view name);
  [[nodiscard]] Result<> end() { return end_session(running_id()); }

  [[nodiscard]] Result<EmitInfo> inject(std::string_view id, double x_pct, double y_pct,
                                        uint64_t point_index);
  [[nodiscard]] Result<> request_rotation(std::string_view id, RawTestOrientation orientation);
  // The session is gone, and the HID session stopped, also when the phone does not answer.
  [[nodiscard]] Result<> end_session(std::string_view id);
  // The phone is gone: ends the test without telling it.
  void abandon() { close(std::nullopt, HidSessionFate::stopped); }

  void note_report(const CalReport& report);
  void note_relaunch(std::string_view id, int32_t display_id);

  RawTestStatus status() const;
  std::optional<RawTestSession> session() const;
  // Fails unless the HID session is the one that the page started for the self-test.
  [[nodiscard]] Result<> check_self_test_owns_hid() const;

 private:
  enum class HidSessionFate { kept, stopped };

  std::string running_id() const;
  Result<RawTestSession> session_named(std::string_view id) const;
  void update(std::string_view id, const std::function<void(RawTestSession&)>& change);
  Result<RawTestSession> open(const RawTestBeginOptions& options);
  std::optional<Path> open_log(const RawTestSession& session);
  // Without an id: whichever session runs.
  void close(std::optional<std::string_view> id, HidSessionFate fate);

  PhoneLink& link_;
  TouchOutput& hid_;

  // Held while a session opens or closes and for the length of a tap, never while waiting for the
  // phone. So taps do not overlap, and the HID session is not stopped under a finger that is down.
  std::mutex turn_mutex_;
  mutable std::mutex mutex_;
  std::condition_variable_any closed_;
  std::optional<RawTestSession> session_;
};

}  // namespace murel
