#include <gmock/gmock.h>

#include "tests/support/headless/headless_app.h"

namespace murel::test {
namespace {

Json inner_size(HeadlessApp& app) {
  return app.ok("plugin:window|inner_size", Json::object(), kMappingWindow);
}

TEST(PlayWindow, IsOpenedResizedAndClosed) {
  const Installation installation;
  HeadlessApp app(installation);
  EXPECT_EQ(app.error("mapping_window_open", args("[0,720]")), "mapping_window_bad_size");
  EXPECT_EQ(app.error("mapping_window_resize", args("[-1]")), "mapping_window_bad_aspect");
  app.ok("mapping_window_resize", args(R"({"aspect":2})"));
  app.ok("mapping_window_close");

  app.ok("mapping_window_open", args(R"({"width":640,"height":400})"));
  app.ok("mapping_window_open", args(R"({"width":700,"height":428})"));
  EXPECT_EQ(inner_size(app), json(R"({"width":700,"height":428})"));
  EXPECT_EQ(app.ok("plugin:window|is_visible", Json::object(), kMappingWindow), false);
  app.ok("mapping_window_resize", args(R"({"aspect":2})"));
  EXPECT_EQ(inner_size(app), json(R"({"width":800,"height":428})"));

  app.ok("mapping_window_close");
  const Event closed = app.events().next("murel://mapping-window");
  EXPECT_EQ(closed.window, "main");
  EXPECT_EQ(closed.payload, json(R"({"event":"destroyed"})"));

  // It goes with the main window, and the application with the last of them.
  app.ok("mapping_window_open", args("[640,400]"));
  app.send("plugin:window|close");
  EXPECT_EQ(app.wait_for_exit(), 0);
}

TEST(NativeCapture, NeedsItsWindowAndEndsWithIt) {
  const Installation installation;
  HeadlessApp app(installation);
  const Json confined = args(R"({"mode":"state1","clip":[0,28,100,100],"flushHz":125})");
  EXPECT_EQ(app.error("mapping_native_capture_start", args(R"({"mode":"State2","flushHz":1})")),
            "native_capture_bad_mode: State2");
  EXPECT_EQ(app.error("mapping_native_capture_start", confined), "mapping_window_not_open");
  EXPECT_EQ(app.error("native_probe_start", confined), "probe_window_not_open");
  app.ok("mapping_native_capture_stop");

  app.ok("mapping_window_open", args("[640,400]"));
  app.ok("mapping_native_capture_start", confined);
  EXPECT_EQ(app.ok("mapping_native_capture_status")["mode"], "state1");
  app.ok("mapping_window_close");
  EXPECT_TRUE(eventually([&] {
    const Json status = app.ok("mapping_native_capture_status");
    return status["active"] == false && status["lastForceRelease"] == "window-destroyed";
  }));

  app.ok("native_probe_window_open");
  EXPECT_EQ(app.ok("native_probe_start", confined)["active"], true);
  app.ok("plugin:window|close", Json::object(), kProbeWindow);
  EXPECT_TRUE(eventually([&] { return app.ok("native_probe_stats")["active"] == false; }));
  EXPECT_EQ(app.ok("native_probe_stop")["hwnd"], 0);
}

// Raw motion is read from the display that the window is on: without one, no mouse can be read, and
// the start says so instead of answering that it runs.
TEST(NativeCapture, ARawStartWithoutAMouseToReadFails) {
  if (under_wine()) {
    GTEST_SKIP() << "Windows reads raw motion through a window of its own, which it always has";
  }
  const Installation installation;
  HeadlessApp app(installation);
  const Json raw = args(R"({"mode":"state2","clip":[0,28,100,100],"flushHz":125})");
  const std::string why = "create message window failed: the window is not on a display";
  app.ok("mapping_window_open", args("[640,400]"));
  EXPECT_EQ(app.error("mapping_native_capture_start", raw),
            "native_capture_rawinput_thread_failed: " + why);
  app.ok("native_probe_window_open");
  EXPECT_EQ(app.error("native_probe_start", raw), "probe_rawinput_thread_failed: " + why);
}

}  // namespace
}  // namespace murel::test
