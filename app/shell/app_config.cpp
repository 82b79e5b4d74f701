#include "app/shell/app_config.h"

#include "base/environment.h"
#include "base/numbers.h"

namespace murel {
namespace {

Duration hung_page_after() {
  const std::optional<unsigned> set =
      parse_integer<unsigned>(env_text("MUREL_HUNG_PAGE_MS").value_or(""));
  return set && *set > 0 ? std::chrono::milliseconds(*set) : Duration(1s);
}

}  // namespace

AppConfig app_config() {
  const std::set<std::string> every_window{
      "plugin:window|show",           "plugin:window|set_focus",
      "plugin:window|minimize",       "plugin:window|toggle_maximize",
      "plugin:window|start_dragging", "plugin:window|start_resize_dragging",
      "plugin:window|close",          "plugin:window|is_visible",
      "plugin:window|inner_size",     "plugin:event|emit_to",
  };
  std::set<std::string> main_window = every_window;
  main_window.insert(
      {"plugin:opener|open_url", "plugin:opener|open_path", "plugin:opener|reveal_item_in_dir"});

  return {.windows = {{.label = std::string(kMainWindow),
                       .size = {1280, 820},
                       .minimum_size = {1200, 680}}},
          .permissions = {{std::string(kMainWindow), main_window},
                          {std::string(kMappingWindow), every_window},
                          {std::string(kProbeWindow), every_window}},
          // As the play page has it.
          .free_mouse_key = "F8",
          .hung_page_after = hung_page_after()};
}

}  // namespace murel
