#include "tests/support/engine_player/player.h"

#include "base/numbers.h"
#include "base/text.h"

namespace murel::test {
namespace {

constexpr double kEngineAgeMs = 1024;

engine::InputSource source_of(std::string_view key) {
  return engine::is_button(key) ? engine::InputSource::mouse : engine::InputSource::keyboard;
}

engine::Position parse_pair(std::string_view text) {
  const auto halves = split(text, ',');
  return {parse_double(halves.at(0)).value(), parse_double(halves.at(1)).value()};
}

}  // namespace

Player::Player(uint64_t seed) : rt_([this] { return kEngineAgeMs + elapsed_ms_; }, seed) {}

Player::Player(const Json& payload, uint64_t seed) : Player(seed) {
  if (!load(payload)) {
    throw std::invalid_argument("a payload that cannot be read");
  }
}

bool Player::load(const Json& payload) {
  Result<engine::EngineLoadPayload> decoded = engine::load_payload_from_json(payload);
  if (decoded) {
    screen_ = {decoded->device_width.value_or(1080), decoded->device_height.value_or(1920)};
    engine_.load_payload(std::move(*decoded));
  }
  return decoded.has_value();
}

Player& Player::press(const std::string& key) {
  engine_.key_down(key, source_of(key));
  return wait(0ms);
}

Player& Player::release(const std::string& key) {
  engine_.key_up(key, source_of(key));
  return wait(0ms);
}

Player& Player::move(double dx, double dy) {
  engine_.motion({dx, dy});
  return wait(0ms);
}

Player& Player::wheel(double delta_y) {
  engine_.wheel(delta_y);
  return wait(0ms);
}

Player& Player::wait(Duration duration) {
  const double end = rt_.now_ms() + as_millis(duration);
  engine_.run_due_timers();
  for (auto due = rt_.earliest_deadline(); due && *due <= end; due = rt_.earliest_deadline()) {
    elapsed_ms_ = std::max(elapsed_ms_, *due - kEngineAgeMs);
    engine_.run_due_timers();
  }
  elapsed_ms_ = end - kEngineAgeMs;
  return *this;
}

Player& Player::play(std::string_view script) {
  for (const std::string_view step : split_words(script)) {
    play_step(step);
  }
  return *this;
}

void Player::play_step(std::string_view step) {
  const std::string_view argument = step.substr(step.find(':') + 1);
  if (step.starts_with('+')) {
    press(std::string(step.substr(1)));
  } else if (step.starts_with('-')) {
    release(std::string(step.substr(1)));
  } else if (const auto millis = parse_integer<uint32_t>(step)) {
    wait(*millis * 1ms);
  } else if (step.starts_with("move:")) {
    const auto [dx, dy] = parse_pair(argument);
    move(dx, dy);
  } else if (step.starts_with("wheel:")) {
    wheel(parse_double(argument).value());
  } else if (step.starts_with("cursor:")) {
    engine_.set_cursor(parse_pair(argument));
  } else if (step == "release:all") {
    engine_.release_all();
  } else if (step == "release:repress") {
    engine_.repress();
  } else if (step.starts_with("release:")) {
    engine_.release_scope(enum_from_name<engine::InputSource>(argument).value());
  } else {
    press(std::string(step)).release(std::string(step));
  }
}

Player::Seen Player::take_seen() { return std::exchange(seen_, {}); }

void Player::send(const TouchReport& report) {
  const TouchScreen::Change change = phone_.apply(report);
  if (!recording_) {
    return;
  }
  seen_.reports.push_back(report);
  if (change == TouchScreen::Change::none) {
    return;
  }
  const std::string point = fmt::format(" {:.0f},{:.0f}", report.x * screen_.width / 32767,
                                        report.y * screen_.height / 32767);
  const char* const word = !report.tip                           ? "up"
                           : change == TouchScreen::Change::down ? "down"
                                                                 : "move";
  seen_.touches += fmt::format("{}{:g} {}{}{}", seen_.touches.empty() ? "" : "; ", elapsed_ms_,
                               word, report.contact_id, report.tip ? point : "");
}

void Player::report_aiming(bool on) {
  aiming_ = on;
  if (recording_) {
    seen_.aiming.push_back(on);
  }
}

void Player::report_recoil(const std::optional<engine::RecoilReport>& report) {
  if (recording_) {
    seen_.recoil.push_back(report);
  }
}

void Player::place_cursor(engine::Position point) {
  if (recording_) {
    seen_.cursor.push_back(point);
  }
}

void Player::trace_mapper_event(std::string_view kind, engine::OwnerKey /*owner*/,
                                const Json& fields) {
  seen_.mapper_events.push_back(Json::array({kind, fields}));
}

}  // namespace murel::test
