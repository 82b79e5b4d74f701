// A whole self-test on the manual clock, against a simulated phone that is given the touches.
#pragma once

#include "tests/cursor_link/link_fixture.h"

namespace murel::test {

class Sweep : public LinkFixture {
 protected:
  void begin(PhoneTraits traits = {}) {
    phone = &paired_phone(std::move(traits));
    phone->describe_itself();
    hid.start("mapping-self-test", [this](ByteView report) {
      phone->touch(report);
      if (report[0] == 1) {
        on_tap(++taps);
      }
    });
    must(state.raw_test.begin({.self_test = true}));
  }

  // Whatever the verdict, a sweep leaves nothing behind.
  Json await_done() {
    Json done = events.next("murel://mapping-self-test-done").payload;
    EXPECT_FALSE(phone->finger_is_down());
    EXPECT_FALSE(hid.is_running());
    EXPECT_FALSE(state.raw_test.session());
    EXPECT_THAT(state.open_files(), testing::IsEmpty());
    return done;
  }

  Json sweep() {
    must(state.self_test.start_sweep());
    return await_done();
  }

  CompanionApp* phone = nullptr;
  // On the sweep's thread, while the finger is down.
  std::function<void(int number)> on_tap = [](int /*number*/) {};
  int taps = 0;
};

}  // namespace murel::test
