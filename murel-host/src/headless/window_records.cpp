#include <variant>

#include "base/queue.h"
#include "host/headless.h"
#include "window_size.h"

namespace murel {
namespace {

class RecordWindow final : public NativeWindow {
 public:
  explicit RecordWindow(WindowSpec spec) : spec_(std::move(spec)) {}

  NativeWindowHandle handle() const override { return 0; }
  bool is_visible() const override { return visible_; }
  double scale_factor() const override { return 1; }
  PhysicalSize inner_size() const override {
    return to_physical(spec_.size, spec_.minimum_size, 1);
  }
  void set_size(LogicalSize size) override { spec_.size = size; }
  void show() override { visible_ = true; }
  void focus() override {}
  void minimize() override {}
  void toggle_maximize() override {}
  void start_dragging() override {}
  void start_resizing(WindowEdge /*edge*/) override {}
  void post_to_page(const std::string& /*message*/) override {}
  void ask_page(std::function<void()> on_answer) override { on_answer(); }

 private:
  WindowSpec spec_;
  bool visible_ = false;
};

class RecordWindows final : public WindowSystem {
 public:
  Result<std::unique_ptr<NativeWindow>> create(const WindowSpec& spec,
                                               WindowCallbacks /*callbacks*/) override {
    return std::make_unique<RecordWindow>(spec);
  }

  void run(const std::function<void()>& on_wake) override {
    while (wakes_.pop()) {
      on_wake();
    }
  }

  void quit() override { wakes_.close(); }
  void wake() override { wakes_.push({}); }

 private:
  Queue<std::monostate> wakes_{1};
};

}  // namespace

std::unique_ptr<WindowSystem> make_record_windows() { return std::make_unique<RecordWindows>(); }

}  // namespace murel
