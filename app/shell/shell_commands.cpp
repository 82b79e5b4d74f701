#include "app/shell/shell_commands.h"

#include "app/diagnostics/core_info.h"
#include "app/diagnostics/topic_log.h"
#include "base/qr.h"

namespace murel {
namespace {

enum class WindowControls { native, custom };
constexpr auto enum_names(WindowControls) { return names("native", "custom"); }

struct PlatformCapabilities {
  static void describe(Fields& fields) {
    fields.computed("platform", kPlatformName);
    fields.computed("arch", kArchitectureName);
    fields.computed("needsDriverActivation", true);
    fields.computed("hasNativeTrafficLights", false);
    fields.computed("windowControls", name_of(WindowControls::custom));
    fields.computed("hasTray", true);
    fields.computed("supportsGlobalHotkeys", true);
  }
};

template <class Log>
Result<std::string> append_line(Log& log, const std::string& line) {
  return log.append(line);
}

}  // namespace

void register_shell_commands(CommandTable& commands) {
  commands.add("core_info", {}, [] { return CoreInfo{}; });
  commands.add("platform_capabilities", {}, [] { return PlatformCapabilities{}; });
  commands.add("app_version", {}, [] { return kAppVersion; });
  commands.add("qr_code_svg", {"data"},
               [](const std::string& data) { return qr_svg_render(data); });
  commands.add_in_lane("logs", "runtime_perf_log", {"state", "line"}, &append_line<RuntimePerfLog>);
  commands.add_in_lane("logs", "aiming_debug_log", {"state", "line"}, &append_line<AimingDebugLog>);
}

}  // namespace murel
