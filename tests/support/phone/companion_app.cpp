#include "tests/support/phone/companion_app.h"

#include <algorithm>

#include "base/numbers.h"
#include "base/text.h"

namespace murel::test {
namespace {

constexpr double kTouchRange = 32767;

int display_named_in(std::string_view argument) {
  const size_t sign = argument.rfind('=');
  return parse_integer<int>(argument.substr(sign + 1)).value_or(0);
}

}  // namespace

std::ostream& operator<<(std::ostream& stream, const SeenCursor& cursor) {
  return stream << fmt::format("{{flags {} #{} at {},{}}}", cursor.flags, cursor.sequence, cursor.x,
                               cursor.y);
}

CompanionApp::CompanionApp(PhoneTraits traits, Send send)
    : send_(std::move(send)), traits_(std::move(traits)) {}

void CompanionApp::receive(ByteView message) {
  std::unique_lock lock(mutex_);
  if (message.size() == 8 && message[0] == 1) {
    cursors_.push_back({message[1], read_le<uint16_t>(message, 2), read_le<uint16_t>(message, 4),
                        read_le<uint16_t>(message, 6)});
    return;
  }
  const Lines answers = answer(lines_.emplace_back(text_of(message)));
  line_came_.notify_all();
  lock.unlock();
  say_all(answers);
}

void CompanionApp::touch(ByteView touch_report) {
  std::unique_lock lock(mutex_);
  finger_down_ = touch_report[0] != 0;
  const std::optional<ScreenSpot> point =
      traits_.screen.landing({read_le<uint32_t>(touch_report, 2) / kTouchRange,
                              read_le<uint32_t>(touch_report, 6) / kTouchRange});
  if (session_.empty() || !point || capture_display_ != traits_.touched_display) {
    return;
  }
  const std::string line =
      report(fmt::format("RAW_TEST_HIT {0} {1} 7 4098 1 1 {2:.2f} {3:.2f} {2:.2f} {3:.2f} 900 880",
                         orientation_, finger_down_ ? 0 : 1, point->x, point->y));
  lock.unlock();
  say(line);
}

void CompanionApp::say(std::string_view line) {
  std::unique_lock lock(mutex_);
  if (!silent_) {
    lock.unlock();
    send_(line);
  }
}

void CompanionApp::set_silent(bool silent) {
  const std::lock_guard lock(mutex_);
  silent_ = silent;
}

void CompanionApp::say_hello(std::string_view key) {
  const Json handshake = Json::object({{"appVersion", "1.4.0"},
                                       {"protocol", 1},
                                       {"model", traits_.model},
                                       {"platform", "android"},
                                       {"deviceKey", traits_.device_key},
                                       {"secret", secret()},
                                       {"features", traits_.features}});
  say(fmt::format("HELLO {} {}", key, handshake.dump()));
}

Json CompanionApp::hello(std::string_view key) {
  say_hello(key);
  return json(next_line("HI "));
}

void CompanionApp::describe_itself() {
  std::unique_lock lock(mutex_);
  const std::string display = display_state_line();
  lock.unlock();
  say(R"(DEV - {"manufacturer":"Maker","brand":"Brand","device":"board","model":"T1",)"
      R"("natW":1080,"natH":2400,"density":2.75,"api":34,"abi":"arm64"})");
  say(display);
}

std::string CompanionApp::next_line(std::string_view start) {
  std::unique_lock lock(mutex_);
  const auto first = [&] {
    return std::ranges::find_if(lines_, [&](const auto& line) { return line.starts_with(start); });
  };
  if (!line_came_.wait_until(lock, patience(), [&] { return first() != lines_.end(); })) {
    throw std::runtime_error(fmt::format("the phone got no line that starts with \"{}\"", start));
  }
  const std::string rest = first()->substr(start.size());
  lines_.erase(first());
  return rest;
}

std::vector<std::string> CompanionApp::take_lines() {
  const std::lock_guard lock(mutex_);
  const std::deque<std::string> taken = std::exchange(lines_, {});
  return {taken.begin(), taken.end()};
}

std::vector<SeenCursor> CompanionApp::cursors() const {
  const std::lock_guard lock(mutex_);
  return cursors_;
}

std::string CompanionApp::secret() const {
  const std::lock_guard lock(mutex_);
  return traits_.secret;
}

bool CompanionApp::finger_is_down() const {
  const std::lock_guard lock(mutex_);
  return finger_down_;
}

CompanionApp::Lines CompanionApp::answer(const std::string& line) {
  const std::vector<std::string_view> words = split(line, ' ');
  if (words[0] == "HI") {
    if (const Json given = json(line.substr(3))["secret"]; !given.is_null()) {
      traits_.secret = given.text();
    }
  } else if (words[0] == "CURSOR_CONTEXT") {
    return {fmt::format("CURSOR_CONTEXT_READY {} {} {}", words.at(1), words.at(2), words.at(4))};
  } else if (words[0] == "CAL") {
    if (words.at(3) == "BEGIN" && session_ != words.at(1)) {
      session_ = words.at(1);
      last_command_.reset();
    }
    const std::optional<uint32_t> sequence = parse_integer<uint32_t>(words.at(2));
    const bool repeated = std::exchange(last_command_, sequence) == sequence;
    Lines answers = repeated ? Lines() : obey(words.at(3), words.back());
    answers.insert(answers.begin(), fmt::format("ACK {} {}", words[1], words[2]));
    return answers;
  }
  return {};
}

CompanionApp::Lines CompanionApp::obey(std::string_view command, std::string_view argument) {
  if (command == "BEGIN" || command == "RELAUNCH") {
    capture_display_ = display_named_in(argument);
  } else if (command == "END") {
    session_.clear();
  } else if (command == "GEOM_PROBE" && !traits_.legacy) {
    return {report("RAW_TEST_GEOM " + geometry())};
  } else if (command == "SET_ROTATION" && argument == traits_.failing_orientation) {
    return {report("ERROR rotation_denied by the system")};
  } else if (command == "SET_ROTATION") {
    orientation_ = argument;
    if (traits_.rotates) {
      traits_.screen.rotation = argument == "portrait" ? 0 : argument == "landscape" ? 90 : 270;
    }
    return {display_state_line(),
            report((traits_.legacy ? "RAW_TEST_READY " : "RAW_TEST_READY2 ") + geometry())};
  }
  return {};
}

std::string CompanionApp::report(std::string_view text) {
  return fmt::format("CAL {} {} {}", session_, ++report_sequence_, text);
}

std::string CompanionApp::geometry() const {
  const auto [width, height] = traits_.screen.picture_size();
  return fmt::format(
      fmt::runtime(traits_.legacy
                       ? "{0} {1} {2} {3} {1} {2} {4}"
                       : "target={0} w={1} h={2} rot={3} capW={1} capH={2} displayId={4} "
                         "win=0,0,{1},{2} real={1}x{2} src=window res=1 degraded=none"),
      orientation_, width, height, traits_.screen.rotation, capture_display_);
}

std::string CompanionApp::display_state_line() {
  ++display_sequence_;
  return fmt::format("DSTATE - {} {}", display_sequence_,
                     traits_.screen.display_state(display_sequence_).dump());
}

void CompanionApp::say_all(const Lines& lines) {
  for (const std::string& line : lines) {
    say(line);
  }
}

}  // namespace murel::test
