#include "plugins.h"

#include <map>

#include "base/json_record.h"
#include "base/text.h"
#include "pal/desktop.h"

namespace murel {
namespace {

template <class T>
Result<T> argument(const Invocation& call, std::string_view key) {
  return from_json<T>(call.payload[key]).map_error([&](const std::string& error) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, call.command, error);
  });
}

Result<Json> not_found(const Invocation& call) {
  return fail("Command {} not found", call.command);
}

Result<Json> without_value(const Result<>& outcome) {
  MUREL_TRY(outcome);
  return Json();
}

Result<Json> run_window_command(std::string_view name, HostedWindow& window,
                                const Invocation& call) {
  static const std::map<std::string_view, void (NativeWindow::*)()> kActions{
      {"show", &NativeWindow::show},
      {"set_focus", &NativeWindow::focus},
      {"minimize", &NativeWindow::minimize},
      {"toggle_maximize", &NativeWindow::toggle_maximize},
      {"start_dragging", &NativeWindow::start_dragging},
  };
  if (const auto action = kActions.find(name); action != kActions.end()) {
    return without_value(window.with_native(action->second));
  }
  if (name == "start_resize_dragging") {
    const Result<WindowEdge> edge = argument<WindowEdge>(call, "value");
    MUREL_TRY(edge);
    return without_value(window.with_native([&](NativeWindow& one) { one.start_resizing(*edge); }));
  }
  if (name == "close") {
    return without_value(window.close());
  }
  if (name == "is_visible") {
    return window.is_visible().map([](bool visible) { return Json(visible); });
  }
  if (name == "inner_size") {
    return window.inner_size().map([](PhysicalSize size) {
      return Json::object({{"width", size.width}, {"height", size.height}});
    });
  }
  return not_found(call);
}

Result<Json> run_event_command(std::string_view name, EventSink& events, const Invocation& call) {
  if (name != "emit_to") {
    return not_found(call);
  }
  const Result<std::string> target = argument<std::string>(call, "target");
  MUREL_TRY(target);
  const Result<std::string> event = argument<std::string>(call, "event");
  MUREL_TRY(event);
  const Result<Json> payload = argument<Json>(call, "payload");
  MUREL_TRY(payload);
  events.emit_to(*target, *event, *payload);
  return Json();
}

Result<Json> open_url(const Invocation& call) {
  const Result<std::string> url = argument<std::string>(call, "url");
  MUREL_TRY(url);
  // Any other scheme would let a link start a program.
  if (!url->starts_with("https://") && !url->starts_with("http://") &&
      !url->starts_with("mailto:")) {
    return fail("not allowed to open url {}", *url);
  }
  return without_value(open_with_default_program(*url).map_error(&OsError::text));
}

Result<Json> run_opener_command(std::string_view name, const Invocation& call) {
  if (name == "open_url") {
    return open_url(call);
  }
  if (name != "open_path" && name != "reveal_item_in_dir") {
    return not_found(call);
  }
  const Result<Path> path = argument<std::string>(call, "path").map(path_from_text);
  MUREL_TRY(path);
  if (!path->is_absolute() || !path_exists(*path)) {
    return fail("path not found: {}", path_text(*path));
  }
  const OsResult<> opened = name == "open_path" ? open_with_default_program(path_text(*path))
                                                : reveal_in_file_manager(*path);
  return without_value(opened.map_error(&OsError::text));
}

void answer(const Invocation& call, const Result<Json>& result) {
  call.reply(result.map_error([](const std::string& error) { return Json(error); }));
}

}  // namespace

void Plugins::run(HostedWindow& caller, const Invocation& invocation) {
  const std::string& command = invocation.command;
  const std::string name = command.substr(command.find('|') + 1);
  if (command.starts_with("plugin:window|")) {
    answer(invocation, run_window_command(name, caller, invocation));
  } else if (command.starts_with("plugin:event|")) {
    answer(invocation, run_event_command(name, events_, invocation));
  } else if (!command.starts_with("plugin:opener|")) {
    answer(invocation, not_found(invocation));
  } else if (!opener_.post([=] { answer(invocation, run_opener_command(name, invocation)); })) {
    answer(invocation, fail("internal_error"));
  }
}

}  // namespace murel
