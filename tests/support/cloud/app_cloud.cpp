#include "tests/support/cloud/app_cloud.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace murel::test {

AppCloud::AppCloud(Installation& installation) {
  installation.set_env("MUREL_API_BASE_URL", base_url());
  if (!under_wine()) {
    return;
  }
  turn_ = open(programs_under_test().c_str(), O_RDONLY | O_CLOEXEC);
  if (flock(turn_, LOCK_EX) != 0) {
    throw std::runtime_error("cannot wait for the credential store: " + OsError::last().text());
  }
  Process erase = must(Process::spawn(
      {.program = "wine",
       .arguments = {"reg", "delete", R"(HKCU\Software\Wine\Credential Manager)", "/f"}}));
  must(erase.wait(patience()));
}

AppCloud::~AppCloud() {
  if (turn_ >= 0) {
    close(turn_);
  }
}

}  // namespace murel::test
