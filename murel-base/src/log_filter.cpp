#include <algorithm>

#include "base/enum_names.h"
#include "base/log_setup.h"
#include "base/text.h"

namespace murel {

constexpr auto enum_names(LogLevel) {
  return names("trace", "debug", "info", "warn", "error", "off");
}

LogFilter::LogFilter(std::string_view directives) {
  for (const std::string_view directive : split(directives, ',')) {
    const size_t equals = directive.find('=');
    const bool has_target = equals != std::string_view::npos;
    const std::optional<LogLevel> level = enum_from_name<LogLevel>(
        to_lower_ascii(trim(has_target ? directive.substr(equals + 1) : directive)));
    if (!level) {
      directives_ = {{"", LogLevel::info}};
      return;
    }
    directives_.push_back(
        {std::string(trim(directive.substr(0, has_target ? equals : 0))), *level});
  }
  std::ranges::stable_sort(directives_, {}, [](const Directive& one) { return one.target.size(); });
}

LogLevel LogFilter::threshold(std::string_view target) const {
  LogLevel level = LogLevel::off;
  for (const Directive& directive : directives_) {
    if (target.starts_with(directive.target)) {
      level = directive.level;
    }
  }
  return level;
}

LogLevel LogFilter::lowest_threshold() const {
  return std::ranges::min_element(directives_, {}, &Directive::level)->level;
}

}  // namespace murel
