// Plays input into the engine core on virtual time, and watches what the phone and the page get.
// An invalid touch report throws std::logic_error.
#pragma once

#include <string>
#include <vector>

#include "app/runtime_engine/engine.h"
#include "base/time.h"
#include "tests/support/engine_player/touch_screen.h"

namespace murel::test {

class Player final : private engine::EngineOutput {
 public:
  // What was seen since the last call of take_seen.
  struct Seen {
    // "0 down0 500,500; 8 move0 510,500; 16 up0": time, change and contact, and the point in the
    // profile's pixels. Reports that change nothing are left out.
    std::string touches;
    std::vector<TouchReport> reports;
    std::vector<bool> aiming;
    std::vector<std::optional<engine::RecoilReport>> recoil;
    std::vector<engine::Position> cursor;
    std::vector<Json> mapper_events;
  };

  explicit Player(uint64_t seed = 1);
  explicit Player(const Json& payload, uint64_t seed = 1);

  // False, and nothing changes, when the payload cannot be read.
  bool load(const Json& payload);
  // For long runs: keeps nothing for take_seen.
  void stop_recording() { recording_ = false; }

  // Each of these also runs the timers that are then due, as the engine thread would.
  Player& press(const std::string& key);
  Player& release(const std::string& key);
  Player& move(double dx, double dy);
  Player& wheel(double delta_y);
  Player& wait(Duration duration);
  // Steps between blanks: "+A" presses, "-A" releases, "A" does both; "120" waits so many
  // milliseconds; "move:3,-4", "wheel:-1", "cursor:20,30"; "release:all" (or keyboard, mouse) and
  // "release:repress".
  Player& play(std::string_view script);

  engine::Engine& engine() { return engine_; }
  const TouchScreen& phone() const { return phone_; }
  bool is_aiming() const { return aiming_; }
  Seen take_seen();

 private:
  void play_step(std::string_view step);

  void send(const TouchReport& report) override;
  void report_aiming(bool on) override;
  void report_recoil(const std::optional<engine::RecoilReport>& report) override;
  void place_cursor(engine::Position point) override;
  bool is_tracing() const override { return recording_; }
  void trace_mapper_event(std::string_view kind, engine::OwnerKey owner,
                          const Json& fields) override;

  // Since the start of play; the engine has then been running for a while.
  double elapsed_ms_ = 0;
  engine::Screen screen_;
  TouchScreen phone_;
  bool aiming_ = false;
  bool recording_ = true;
  Seen seen_;
  engine::Rt rt_;
  engine::Engine engine_{rt_, *this};
};

}  // namespace murel::test
