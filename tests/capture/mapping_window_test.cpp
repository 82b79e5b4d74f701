#include "app/capture/mapping_window.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "tests/support/basics/captured_log.h"
#include "tests/support/basics/recorded_events.h"

namespace murel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// One play window at most, whose scale, size and failures a test chooses.
class PlayWindows final : public WindowManager {
 public:
  struct Shown final : Window {
    NativeWindowHandle native_handle() const override { return 0; }
    Result<bool> is_visible() const override { return false; }
    Result<double> scale_factor() const override { return scale; }
    Result<PhysicalSize> inner_size() const override {
      return size_fails ? fail("gone") : Result<PhysicalSize>(inner);
    }
    Result<> set_size(LogicalSize size) override {
      sizes.push_back(size);
      return {};
    }
    Result<> show() override { return {}; }
    Result<> focus() override {
      ++focused;
      return focus_fails ? fail("refused") : Result<>();
    }
    Result<> close() override {
      ++closed;
      return {};
    }
    void watch_page(bool on) override { watched = on; }

    double scale = 1;
    PhysicalSize inner{};
    bool size_fails = false;
    bool focus_fails = false;
    std::vector<LogicalSize> sizes;
    int focused = 0;
    int closed = 0;
    bool watched = false;
  };

  std::shared_ptr<Window> find_window(std::string_view label) override {
    return label == kMappingWindow ? window : nullptr;
  }
  Result<std::shared_ptr<Window>> create_window(const WindowSpec& spec) override {
    specs.push_back(spec);
    if (create_fails) {
      return fail("no room");
    }
    window = std::make_shared<Shown>();
    return window;
  }

  std::shared_ptr<Shown> window;
  std::vector<WindowSpec> specs;
  bool create_fails = false;
};

MATCHER_P2(SizeIs, width, height, "") { return arg.width == width && arg.height == height; }

struct PlayWindow : testing::Test {
  PlayWindows windows;
  RecordedEvents events;
  MappingWindow mapping{windows, events};
};

TEST_F(PlayWindow, IsMadeHiddenFramelessAndBoundedAtTheSizeAsked) {
  const CapturedLog log;
  must(mapping.open({1280.5, 720}));

  ASSERT_EQ(windows.specs.size(), 1U);
  const WindowSpec& spec = windows.specs[0];
  EXPECT_EQ(spec.label, "mapping");
  EXPECT_EQ(spec.title, "Murel");
  EXPECT_THAT(spec.size, SizeIs(1280.5, 720));
  EXPECT_THAT(spec.minimum_size, SizeIs(280, 280));
  EXPECT_FALSE(spec.decorated);
  EXPECT_FALSE(spec.visible);
  EXPECT_EQ(std::tuple(spec.background.red, spec.background.green, spec.background.blue),
            std::tuple(14, 15, 18));
  EXPECT_THAT(log.text(), testing::HasSubstr("mapping window opened width=1280.5 height=720"));
}

TEST_F(PlayWindow, ASecondOpenOnlyResizesAndFocuses) {
  must(mapping.open({640, 400}));
  const CapturedLog log;
  must(mapping.open({700, 428}));
  EXPECT_EQ(windows.specs.size(), 1U);
  EXPECT_THAT(windows.window->sizes, ElementsAre(SizeIs(700, 428)));
  EXPECT_EQ(windows.window->focused, 1);
  EXPECT_EQ(log.text(), "");

  windows.window->focus_fails = true;
  EXPECT_EQ(error_of(mapping.open({700, 428})), "mapping_window_focus_failed: refused");
}

TEST_F(PlayWindow, RefusesWhatItCannotMake) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinite = std::numeric_limits<double>::infinity();
  for (const MappingWindowOpenArgs size : {MappingWindowOpenArgs{0, 720}, {640, -1}, {-0.0, 1}}) {
    EXPECT_EQ(error_of(mapping.open(size)), "mapping_window_bad_size") << size.width;
  }
  for (const double aspect : {0.0, -1.0, nan, infinite}) {
    EXPECT_EQ(error_of(mapping.resize({aspect})), "mapping_window_bad_aspect") << aspect;
  }
  windows.create_fails = true;
  EXPECT_EQ(error_of(mapping.open({640, 400})), "mapping_window_open_failed: no room");
  // Without a window, neither of these has anything to do.
  must(mapping.resize({2}));
  must(mapping.close());
  EXPECT_THAT(events.all(), IsEmpty());
}

TEST_F(PlayWindow, ResizeSetsTheWidthFromTheLogicalHeightBelowTheTitleBar) {
  struct Case {
    double scale;
    int physical_height;
    double aspect;
    double width;
    double height;
  };
  for (const Case& one : {Case{1, 748, 2, 1440, 748}, Case{1.5, 1122, 2, 1440, 748},
                          Case{2, 40, 4, 1, 20}, Case{1, 28, 1, 1, 28}}) {
    must(mapping.open({640, 400}));
    windows.window->scale = one.scale;
    windows.window->inner = {800, one.physical_height};
    windows.window->sizes.clear();
    must(mapping.resize({one.aspect}));
    EXPECT_THAT(windows.window->sizes, ElementsAre(SizeIs(one.width, one.height)))
        << one.scale << " " << one.physical_height;
  }
  windows.window->size_fails = true;
  EXPECT_EQ(error_of(mapping.resize({2})), "mapping_window_resize_failed: gone");
}

TEST_F(PlayWindow, FollowsTheMainWindowAndTellsItWhenItGoes) {
  mapping.destroyed_hook("main");
  must(mapping.open({640, 400}));
  mapping.destroyed_hook("native-probe");
  EXPECT_EQ(windows.window->closed, 0);
  mapping.destroyed_hook("main");
  EXPECT_EQ(windows.window->closed, 1);
  EXPECT_THAT(events.all(), IsEmpty());

  mapping.destroyed_hook("mapping");
  ASSERT_EQ(events.all().size(), 1U);
  const Event told = events.all()[0];
  EXPECT_EQ(told.name, "murel://mapping-window");
  EXPECT_EQ(told.window, "main");
  EXPECT_EQ(told.payload, Json::object({{"event", "destroyed"}}));
}

}  // namespace
}  // namespace murel::test
