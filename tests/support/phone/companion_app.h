// The companion app, as far as the desktop can tell: it shakes hands, describes itself, follows the
// cursor, obeys calibration commands and reports the touches that it is given. It knows no
// transport; whatever carries its lines calls receive(). Any thread may use it.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/bytes.h"
#include "tests/support/basics/basics.h"
#include "tests/support/phone/phone_screen.h"

namespace murel::test {

struct PhoneTraits {
  std::string device_key = "phone-1";
  std::string model = "Test Phone";
  Json features = Json::array({"usb-link-v1", "esp32-blob-v1"});
  // From an earlier pairing.
  std::string secret{};

  PhoneScreen screen{};
  // Touches are seen only while the test captures on this display.
  int touched_display = 0;
  bool rotates = true;
  // It reports in the old form, and cannot be asked for its geometry.
  bool legacy = false;
  // Asked to turn to this orientation, it reports an error.
  std::string failing_orientation{};
};

struct SeenCursor {
  uint8_t flags = 0;
  uint16_t sequence = 0;
  uint16_t x = 0;
  uint16_t y = 0;

  bool operator==(const SeenCursor&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const SeenCursor& cursor);

class CompanionApp {
 public:
  using Send = std::function<void(std::string_view line)>;

  CompanionApp(PhoneTraits traits, Send send);

  // A line or a cursor packet from the desktop.
  void receive(ByteView message);
  // An 11-byte report of the touch device.
  void touch(ByteView report);

  void say(std::string_view line);
  // While silent it sends nothing at all, but still listens.
  void set_silent(bool silent);
  void say_hello(std::string_view key = "-");
  // Answers the desktop's HI.
  Json hello(std::string_view key = "-");
  // DEV and DSTATE.
  void describe_itself();

  // Waits for the first such line that no earlier call has taken, and answers what follows `start`.
  std::string next_line(std::string_view start);
  std::vector<std::string> take_lines();
  std::vector<SeenCursor> cursors() const;
  std::string secret() const;
  bool finger_is_down() const;

 private:
  using Lines = std::vector<std::string>;

  Lines answer(const std::string& line);
  Lines obey(std::string_view command, std::string_view argument);
  std::string report(std::string_view text);
  std::string geometry() const;
  std::string display_state_line();
  void say_all(const Lines& lines);

  const Send send_;
  mutable std::mutex mutex_;
  std::condition_variable line_came_;
  PhoneTraits traits_;
  bool silent_ = false;
  std::deque<std::string> lines_;
  std::vector<SeenCursor> cursors_;
  uint32_t display_sequence_ = 0;

  std::string session_;
  std::optional<uint32_t> last_command_;
  uint32_t report_sequence_ = 0;
  std::string orientation_ = "portrait";
  int capture_display_ = 0;
  bool finger_down_ = false;
};

}  // namespace murel::test
