// The simulated cloud of one installation, whose application starts without any credential:
//
//   Installation installation;
//   AppCloud cloud(installation);
//   HeadlessApp app(installation);
//
// Under Wine all tests share one credential store, so those that hold an AppCloud take turns.
#pragma once

#include "tests/support/cloud/fake_cloud.h"
#include "tests/support/headless/installation.h"

namespace murel::test {

class AppCloud : public FakeCloud {
 public:
  explicit AppCloud(Installation& installation);
  AppCloud(const AppCloud&) = delete;
  AppCloud& operator=(const AppCloud&) = delete;
  ~AppCloud();

 private:
  int turn_ = -1;
};

}  // namespace murel::test
