// A simulated board on a pseudo-terminal, for end-to-end tests on Linux and under Wine:
//
//   BridgeBoard board;
//   HeadlessApp app(installation);
//   board.start_session(app);
//   ...
//   EXPECT_THAT(board.fingers_down(), IsEmpty());
#pragma once

#include "tests/support/board/pseudo_terminal.h"
#include "tests/support/board/simulated_board.h"
#include "tests/support/headless/headless_app.h"

namespace murel::test {

class BridgeBoard : public SimulatedBoard {
 public:
  explicit BridgeBoard(Firmware firmware = {});
  ~BridgeBoard();

  // As the application knows it: a path, or under Wine a COM port that no other test has.
  const std::string& port() const { return port_; }

  // Starts a HID session of all three devices over this board; answers {url, token}.
  Json start_session(HeadlessApp& app, const std::optional<std::string>& owner = {}) const;
  // The payload of that start, for calls that overlap.
  Json session_start(const std::optional<std::string>& owner = {}) const;
  // Probes the board, chooses it for the phone link, and waits until the data route is open.
  void open_route(HeadlessApp& app) const;

  void unplug();
  // Under the same port name, with what it has received so far.
  void plug_in();
  // While stalled, the port takes no byte.
  void stall(bool stalled);
  // While the board reads nothing, what the application writes fills the line's buffer, until the
  // port takes only a part of a write, and then nothing.
  void stop_reading(bool stopped);

 private:
  TempFolder folder_;
  Path link_;
  std::string port_;
  std::mutex terminal_mutex_;
  std::unique_ptr<PseudoTerminal> terminal_;
  std::mutex reading_mutex_;
  std::condition_variable_any reading_changed_;
  bool reading_stopped_ = false;
  Thread reader_;
};

}  // namespace murel::test
