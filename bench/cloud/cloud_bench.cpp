// Shows that a cloud service that has gone silent costs the player nothing: the round trip of a key
// through the real application, with no request in flight and with many.
#include "bench/support/report.h"
#include "tests/support/cloud/app_cloud.h"
#include "tests/support/headless/headless_app.h"

namespace murel::bench {
namespace {

constexpr size_t kSilentRequests = 64;
constexpr int kKeys = 4000;
// What the application answers once it has stopped for SIGTERM.
constexpr int kTerminatedExitCode = 143;

double median_key_round_trip(test::HeadlessApp& app) {
  Samples samples;
  for (int count = 0; count < kKeys; ++count) {
    const Json key =
        Json::object({{"keyName", "KEYCODE_A"}, {"source", "keyboard"}, {"down", count % 2 == 0}});
    const Instant start = steady_now();
    app.ok("runtime_engine_key", key);
    samples.add(steady_now() - start);
  }
  return samples.percentile(0.5);
}

int run() {
  test::Installation installation;
  test::AppCloud cloud(installation);
  cloud.on("GET /profiles", {.ending = test::WireReply::Ending::never_begins});
  test::HeadlessApp app(installation);
  app.ok("runtime_engine_start");
  const double idle = median_key_round_trip(app);

  for (size_t sent = 0; sent < kSilentRequests; ++sent) {
    app.send("profiles_list", test::args(R"({"language":"en"})"));
  }
  if (!test::eventually(
          [&] { return cloud.requests("GET /profiles").size() == kSilentRequests; })) {
    return 1;
  }
  report("key command with 64 cloud requests unanswered, median", median_key_round_trip(app),
         1.5 * idle, "µs", fmt::format("1.5 × the {:.0f} µs without any", idle));

  // As a player or a launcher stops it: the end of the input would wait for every reply.
  const Instant start = steady_now();
  const int exit_code = app.stop(Process::StopRequest::terminate);
  report("exit with those requests in flight", as_millis(steady_now() - start), 500, "ms",
         "target");
  return exit_code == kTerminatedExitCode ? 0 : 1;
}

}  // namespace
}  // namespace murel::bench

int main() { return murel::bench::run(); }
