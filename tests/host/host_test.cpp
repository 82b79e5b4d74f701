#include <gmock/gmock.h>

#include "app/shell/boot_watchdog.h"
#include "frontend/embedded_page.h"
#include "tests/host/hosted.h"
#include "tests/support/basics/captured_log.h"
#include "tests/support/basics/manual_clock.h"

namespace murel::test {
namespace {

using testing::HasSubstr;

TEST(Host, WindowKeepsItsMinimumSizeAndFailsOnceItIsGone) {
  Hosted hosted;
  const WindowSpec spec{.label = "mapping", .size = {640.4, 360}, .minimum_size = {280, 280}};
  const std::shared_ptr<Window> window = must(hosted.host().create_window(spec));
  EXPECT_FALSE(hosted.host().create_window(spec));
  EXPECT_EQ(must(window->inner_size()).width, 640);

  must(window->set_size({1, 400}));
  EXPECT_EQ(must(window->inner_size()).width, 280);
  EXPECT_EQ(must(window->inner_size()).height, 400);

  must(window->close());
  EXPECT_EQ(hosted.next_destroyed(), "mapping");
  EXPECT_EQ(hosted.host().find_window("mapping"), nullptr);
  EXPECT_EQ(error_of(window->show()), "window not found");

  must(hosted.host().find_window("main")->close());
  hosted.wait_for_exit();
  EXPECT_EQ(error_of(hosted.host().create_window(spec)), "the event loop has ended");
}

TEST(BootWatchdog, ShowsTheWindowOnlyWhenThePageNeverDid) {
  Hosted hosted;
  ManualClock clock;
  {
    const CapturedLog log;
    boot_watchdog(hosted.host(), clock);
    EXPECT_THAT(log.text(), HasSubstr("boot: frontend never revealed window; forcing show"));
    EXPECT_TRUE(must(hosted.host().find_window("main")->is_visible()));
  }
  const CapturedLog log;
  boot_watchdog(hosted.host(), clock);
  EXPECT_EQ(log.text(), "");
}

TEST(BootWatchdog, LeavesTheWindowsOfTheProgramWithoutPagesHidden) {
  Hosted hosted([] { return must(make_empty_windows()); }, Hosted::Pages::none);
  ManualClock clock;
  const CapturedLog log;
  boot_watchdog(hosted.host(), clock);
  EXPECT_FALSE(must(hosted.host().find_window("main")->is_visible()));
  EXPECT_EQ(log.text(), "");
}

TEST(Page, ServesOnlyItsOwnFilesAtItsOwnOrigin) {
  const Page page("http://murel.localhost", embedded_page());
  const PageResponse document = page.serve(page.start_url() + "?x#y");
  EXPECT_EQ(document.content_type, "text/html; charset=utf-8");
  EXPECT_THAT(document.body, HasSubstr("<title>Murel</title>"));
  EXPECT_THAT(page.serve("http://murel.localhost/page.js").body, HasSubstr("murelHost"));
  EXPECT_EQ(page.serve("http://murel.localhost/../index.html").status, 404);

  for (const char* url : {"http://murel.localhost.evil.invalid/index.html",
                          "http://murel.localhost@evil.invalid/index.html", "about:blank"}) {
    EXPECT_FALSE(page.owns(url)) << url;
    EXPECT_EQ(page.serve(url).status, 404) << url;
  }
}

}  // namespace
}  // namespace murel::test
