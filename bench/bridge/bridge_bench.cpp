// From a key command on the application's input to its touch at the far end of the serial line.
//
// The floor takes the same road with nothing on it: this program run as a child reads a line, hands
// it over three threads (as the engine, the HID worker and the serial writer do) and writes
// fourteen bytes to a pseudo-terminal. The two are measured in turns, so that they meet the same
// load.
#include "base/queue.h"
#include "bench/support/report.h"
#include "pal/serial_port.h"
#include "pal/standard_streams.h"
#include "tests/support/board/pseudo_terminal.h"
#include "tests/support/engine_player/profiles.h"
#include "tests/support/headless/headless_app.h"

namespace murel::bench {
namespace {

using namespace test;

constexpr int kWarmUp = 200;
constexpr int kSamples = 4000;
// Every thread on the road is asleep again by then, as between a player's keys.
constexpr Duration kPause = 1ms;
constexpr size_t kEnvelopeSize = 14;

void run_floor(const std::string& port_name) {
  const std::unique_ptr<SerialPort> port = must(com_port_open(port_name, 921'600));
  std::array<Queue<int>, 3> queues;
  std::vector<Thread> threads;
  for (size_t i = 0; i < queues.size(); ++i) {
    threads.push_back(Thread::start_essential("floor", [&, i] {
      while (queues[i].pop()) {
        if (i + 1 < queues.size()) {
          queues[i + 1].push(0);
        } else {
          must(port->write(std::array<uint8_t, kEnvelopeSize>{}));
        }
      }
    }));
  }
  while (read_standard_input()) {
    queues[0].push(0);
  }
  std::ranges::for_each(queues, &Queue<int>::close);
}

// A program that answers each line on its input with one envelope on the terminal.
class Road {
 public:
  void start(ProcessOptions options) {
    options.pipe_input = true;
    process_ = must(Process::spawn(options));
  }
  ~Road() {
    process_->close_input();
    ignore_error(process_->wait(patience()), "the figures are taken already");
  }

  std::string port() const { return path_text(terminal_.path()); }

  void call(std::string_view command, const Json& payload) {
    must(process_->write_input(request(command, payload)));
    std::string output;
    while (output.find(R"({"id":1,)") == std::string::npos) {
      if (take_output(output)) {
        throw std::runtime_error("the application has ended");
      }
    }
  }

  Duration time_key(bool down) {
    const std::string line =
        request("runtime_engine_key",
                Json::object({{"keyName", "KEYCODE_A"}, {"source", "keyboard"}, {"down", down}}));
    std::array<uint8_t, kEnvelopeSize> envelope{};
    const Instant start = steady_now();
    must(process_->write_input(line));
    if (terminal_.read(envelope, kPatience) != envelope.size()) {
      throw std::runtime_error("no touch came");
    }
    const Duration took = steady_now() - start;
    this_thread::sleep_for(kPause);
    std::string replies;
    take_output(replies);
    return took;
  }

 private:
  static std::string request(std::string_view command, const Json& payload) {
    return Json::object({{"id", 1}, {"cmd", command}, {"payload", payload}}).dump() + '\n';
  }

  std::optional<int> take_output(std::string& output) {
    return must(process_->wait(steady_now(),
                               [&](Process::Stream, std::string_view bytes) { output += bytes; }));
  }

  PseudoTerminal terminal_;
  std::optional<Process> process_;
};

void measure() {
  const Installation installation;
  Road app;
  app.start(installation.command("murel-headless"));
  const Json session =
      Json::array({"bridge", Json::array({"touch"}), Json::array({"serial", app.port()})});
  const Json profile =
      profile_of("{'mappingType':'Tap','shortcut':['KEYCODE_A'],'position':[50,50]}");
  app.call("hid_session_start", Json::object({{"args", session}}));
  app.call("runtime_engine_start", Json::object());
  app.call("runtime_engine_load", Json::object({{"payload", profile}}));
  Road floor;
  floor.start({.program = must(current_executable()), .arguments = {floor.port()}});

  Samples app_times;
  Samples floor_times;
  for (int i = -kWarmUp; i < kSamples; ++i) {
    const Duration app_time = app.time_key(i % 2 == 0);
    const Duration floor_time = floor.time_key(i % 2 == 0);
    if (i >= 0) {
      app_times.add(app_time);
      floor_times.add(floor_time);
    }
  }
  for (const auto& [name, fraction, factor] :
       {std::tuple("median", 0.5, 1.5), std::tuple("p99", 0.99, 2.0)}) {
    const double base = floor_times.percentile(fraction);
    report(fmt::format("key command to the bridge's port, {}", name),
           app_times.percentile(fraction), factor * base, "µs",
           fmt::format("{} × the floor of {:.0f} µs", factor, base));
  }
}

}  // namespace
}  // namespace murel::bench

int main() {
  murel::prepare_process();
  if (const std::vector<std::string> arguments = murel::own_arguments(); !arguments.empty()) {
    murel::bench::run_floor(arguments[0]);
  } else {
    murel::bench::measure();
  }
}
