#include <algorithm>
#include <cstdio>

#include "base/thread.h"
#include "pal/process.h"
#include "pal/standard_streams.h"
#include "tests/support/stand_in/stand_in.h"

namespace murel::test {
namespace {

StandInAct act_for(const Path& self, const std::string& verb) {
  using Acts = std::map<std::string, StandInAct>;
  Acts acts =
      from_json_text<Acts>(read_file(StandIn::acts_file(self)).value_or("")).value_or(Acts{});
  return acts[acts.contains(verb) ? verb : "*"];
}

int act_as_told(const Path& self, const std::vector<std::string>& arguments) {
  must(must(File::open(StandIn::calls_file(self), File::Mode::append))
           .write(to_json(arguments).dump() + '\n'));
  const StandInAct act = act_for(self, arguments.empty() ? "" : arguments.front());

  const auto flag = std::ranges::find(arguments, "--response-file");
  if (act.output && arguments.end() - flag >= 2) {
    must(write_file(path_from_text(flag[1]), *act.output));
  } else if (act.output) {
    write_standard_output(*act.output);
  }
  (void)std::fwrite(act.errors.data(), 1, act.errors.size(), stderr);
  (void)std::fflush(stderr);

  // The test's folder going away ends the wait too.
  const Instant deadline = deadline_after(60s);
  while (act.hang && steady_now() < deadline && path_exists(StandIn::acts_file(self)) &&
         !path_exists(StandIn::release_file(self))) {
    this_thread::sleep_for(5ms);
  }
  return act.exit_code;
}

}  // namespace
}  // namespace murel::test

int main() {
  return murel::test::act_as_told(murel::test::must(murel::current_executable()),
                                  murel::own_arguments());
}
