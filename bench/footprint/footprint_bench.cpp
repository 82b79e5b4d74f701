// What murel-headless costs when it starts, idles and exits.
#include "base/numbers.h"
#include "base/text.h"
#include "bench/support/report.h"
#include "tests/support/board/bridge_board.h"
#include "tests/support/cloud/app_cloud.h"
#include "tests/support/engine_player/profiles.h"
#include "tests/support/phone/bridge_phone.h"

namespace murel::bench {
namespace {

using namespace murel::test;

// Of all its threads, from the scheduler's own count.
Duration processor_time(int64_t process) {
  Duration total{};
  for (const auto& task :
       std::filesystem::directory_iterator(fmt::format("/proc/{}/task", process))) {
    const std::string counts = read_file(task.path() / "schedstat").value_or("0");
    total += std::chrono::nanoseconds(parse_integer<int64_t>(split_words(counts).at(0)).value());
  }
  return total;
}

void measure_start() {
  Samples starts;
  for (int i = 0; i < 20; ++i) {
    const Installation installation;
    const Instant begin = steady_now();
    HeadlessApp app(installation);
    app.ok("app_version");
    starts.add(steady_now() - begin);
  }
  report("start to first reply, worst of 20", starts.percentile(1) / 1000, 100, "ms", "fixed");
}

void measure_idle() {
  constexpr Duration kIdleTime = 20s;
  Installation installation;
  const AppCloud cloud(installation);
  HeadlessApp app(installation);
  app.ok("app_version");
  const Duration before = processor_time(app.process_id());
  this_thread::sleep_for(kIdleTime);
  const Duration used = processor_time(app.process_id()) - before;
  report("processor when idle", 100 * as_seconds(used) / as_seconds(kIdleTime), 0.5, "%",
         "of one core");
  report("resident when idle", app.resident_megabytes(), 40, "MB", "fixed");
}

Duration exit_with_everything_running() {
  Installation installation;
  AppCloud cloud(installation);
  BridgeBoard board;
  BridgePhone phone(board);
  HeadlessApp app(installation);

  const Json language = args(R"({"language":"en-US"})");
  app.ok("session_ensure", language);
  cloud.on("GET /profiles", WireReply{.ending = WireReply::Ending::never_begins});
  app.send("profiles_list", language);
  board.open_route(app);
  phone.hello();
  board.start_session(app);
  app.ok("cursor_stream_start", json(R"({"lanRateHz":125,"esp32RateHz":125})"));
  app.ok("mapping_window_open", args(R"({"width":800,"height":400})"));
  app.ok("runtime_engine_start");
  app.ok("runtime_engine_trail_stream");
  app.ok("runtime_engine_set_io_log", json(R"({"enabled":true})"));
  app.ok("runtime_engine_load",
         Json::object(
             {{"payload",
               profile_of("{'mappingType':'Dpad','position':[50,50],'radius':9,'up':['W']}")}}));
  app.ok("runtime_engine_key", json(R"({"keyName":"W","source":"keyboard","down":true})"));
  board.await_touches(2);

  // As the player ends it: the end of the input would give the waiting call its own reply first.
  const Instant begin = steady_now();
  app.send("plugin:window|close");
  if (app.wait_for_exit() != 0) {
    throw std::runtime_error("the application did not exit cleanly");
  }
  return steady_now() - begin;
}

void measure_exit() {
  Samples exits;
  for (int i = 0; i < 5; ++i) {
    exits.add(exit_with_everything_running());
  }
  report("exit with everything running, worst of 5", exits.percentile(1) / 1000, 500, "ms",
         "fixed");
}

}  // namespace
}  // namespace murel::bench

int main() {
  murel::prepare_process();
  murel::bench::measure_start();
  murel::bench::measure_idle();
  murel::bench::measure_exit();
}
