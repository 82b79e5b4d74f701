#include "tests/support/web_view_runtime/stand_in_runtime.h"

#include <algorithm>

#include "base/text.h"

namespace murel::test {
namespace {

// The text that the page's "murel-message" event carries, from the script that delivers it.
std::optional<Json> message_in(std::string_view script) {
  constexpr std::string_view kStart = "{detail: ";
  constexpr std::string_view kEnd = "}));";
  const size_t start = script.find(kStart);
  if (start == std::string_view::npos || !script.ends_with(kEnd)) {
    return std::nullopt;
  }
  const std::string_view detail =
      script.substr(start + kStart.size(), script.size() - kEnd.size() - start - kStart.size());
  const Result<Json> text = Json::parse(detail);
  if (!text || text->as_string() == nullptr) {
    return std::nullopt;
  }
  Result<Json> message = Json::parse(*text->as_string());
  return message ? std::optional(std::move(*message)) : std::nullopt;
}

}  // namespace

StandInRuntime::StandInRuntime(const Installation& installation, const RuntimeAct& act)
    : loader_(installation.bin() / "WebView2Loader.dll") {
  if (!under_wine()) {
    throw std::runtime_error("the stand-in runtime is a Windows library, for murel.exe under Wine");
  }
  std::filesystem::copy_file(programs_under_test() / "web-view-runtime" / "WebView2Loader.dll",
                             loader_);
  must(write_file(act_file(loader_), to_json(act).dump()));
  must(write_file(page_file(loader_), ""));
}

void StandInRuntime::act(const PageAction& action) const {
  must(must(File::open(page_file(loader_), File::Mode::append))
           .write(to_json(action).dump() + '\n'));
}

void StandInRuntime::post(const std::string& window, const std::string& text,
                          const std::string& origin) const {
  act({.window = window, .action = "post", .text = text, .uri = origin});
}

std::string StandInRuntime::dismiss_message_box(Duration patience) const {
  const RuntimeNote box =
      await([](const RuntimeNote& note) { return note.event == "message-box"; }, patience);
  act({.window = "", .action = "dismiss"});
  return box.text;
}

std::vector<RuntimeNote> StandInRuntime::notes() const {
  const std::string text = read_file(notes_file(loader_)).value_or("");
  std::vector<RuntimeNote> notes;
  // Only whole lines: the runtime may be writing the last one.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    notes.push_back(
        must(from_json_text<RuntimeNote>(std::string_view(text).substr(start, end - start))));
  }
  return notes;
}

RuntimeNote StandInRuntime::await(const std::function<bool(const RuntimeNote&)>& match,
                                  Duration patience) const {
  std::optional<RuntimeNote> found;
  const bool came = eventually(
      [&] {
        const std::vector<RuntimeNote> all = notes();
        const auto note = std::ranges::find_if(all, match);
        return note != all.end() && (found = *note, true);
      },
      patience);
  if (!came) {
    throw std::runtime_error("the stand-in runtime saw no such thing; it saw:\n" +
                             to_json(notes()).dump());
  }
  return *found;
}

RuntimeNote StandInRuntime::await(const std::string& window, const std::string& event) const {
  return await(
      [&](const RuntimeNote& note) { return note.window == window && note.event == event; });
}

std::vector<Json> StandInRuntime::delivered(const std::string& window) const {
  std::vector<Json> messages;
  for (const RuntimeNote& note : notes()) {
    if (note.window == window && note.event == "script") {
      if (std::optional<Json> message = message_in(note.text)) {
        messages.push_back(std::move(*message));
      }
    }
  }
  return messages;
}

Json StandInRuntime::await_reply(const std::string& window, const std::string& id) const {
  std::optional<Json> found;
  if (!eventually([&] {
        for (Json& message : delivered(window)) {
          if (message["id"] == Json(id)) {
            found = std::move(message);
            return true;
          }
        }
        return false;
      })) {
    throw std::runtime_error(fmt::format("the page of {} got no reply {}", window, id));
  }
  return *found;
}

Json StandInRuntime::await_event(const std::string& window, const std::string& event) const {
  std::optional<Json> found;
  if (!eventually([&] {
        for (Json& message : delivered(window)) {
          if (message["event"] == Json(event)) {
            found = std::move(message);
            return true;
          }
        }
        return false;
      })) {
    throw std::runtime_error(fmt::format("the page of {} got no event {}", window, event));
  }
  return *found;
}

}  // namespace murel::test
