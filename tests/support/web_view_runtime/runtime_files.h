// What the stand-in WebView2 runtime and a test tell each other. The runtime is a
// WebView2Loader.dll of our own that murel.exe loads under Wine; they talk through files beside
// it: the test writes the runtime's act before the start and appends what the page does, the
// runtime appends notes of what it saw. Both sides include this.
#pragma once

#include "base/files.h"
#include "base/json_record.h"

namespace murel::test {

// How the runtime behaves, for one run of the program.
struct RuntimeAct {
  // The version that the loader reports; none reports a null text.
  std::optional<std::string> version = "120.0.2210.91";
  // When not 0, the version cannot be read: the loader fails with this HRESULT.
  int64_t version_error = 0;
  // The environment never calls back.
  bool never_ready = false;
  // A quit message reaches the thread while it waits for the environment.
  bool quit_while_starting = false;
  // So many controllers fail to be made, each with `controller_error`.
  int controller_failures = 0;
  int64_t controller_error = static_cast<int32_t>(0x80004005);  // E_FAIL
  // No controller is ever made, nor said to have failed.
  bool controller_never_made = false;
  // When not 0, the script to run before each document fails to be added.
  int64_t script_error = 0;
  // When the adding of that script is said to be done: "later", "never", or "on close" (during the
  // controller's Close).
  std::string script_answer = "later";
  // When not 0, the filter of the requests that the host answers, or its handler, fails to be
  // registered.
  int64_t filter_error = 0;
  int64_t request_handler_error = 0;
  // The requests of the page cannot be read.
  bool requests_unreadable = false;
  // No response with a body can be made, as when memory runs out.
  bool bodies_fail = false;

  void describe(Fields& fields) {
    fields.add("version", version);
    fields.add("versionError", version_error);
    fields.add("neverReady", never_ready);
    fields.add("quitWhileStarting", quit_while_starting);
    fields.add("controllerFailures", controller_failures);
    fields.add("controllerError", controller_error);
    fields.add("controllerNeverMade", controller_never_made);
    fields.add("scriptError", script_error);
    fields.add("scriptAnswer", script_answer);
    fields.add("filterError", filter_error);
    fields.add("requestHandlerError", request_handler_error);
    fields.add("requestsUnreadable", requests_unreadable);
    fields.add("bodiesFail", bodies_fail);
  }
};

// One thing that the page of a window does, or that happens to it. It waits until that window's
// page has loaded.
struct PageAction {
  std::string window;
  // "post" (`text` from `uri`, as window.murelHost.post does), "navigate" (to `uri`), "open" (a
  // new window for `uri`), "crash" (the process of `kind` ends, or for kind 2 the page hangs: it
  // runs no script of the host's until it answers), "hang" (the page hangs, and the runtime, which
  // sees no input go unanswered, says nothing of it), "answer" (a hung page runs again), "close"
  // (the player closes the window); for no window, "dismiss" (the player presses OK in the
  // program's message box).
  std::string action;
  std::string text{};
  std::string uri{};
  int kind = 0;

  void describe(Fields& fields) {
    fields.required("window", window);
    fields.required("action", action);
    fields.add("text", text);
    fields.add("uri", uri);
    fields.add("kind", kind);
  }
};

// What the runtime saw.
struct RuntimeNote {
  // The label that the host's script gave the page; "" before there is one.
  std::string window;
  // "environment", "controller", "served", "unanswered", "loaded", "script", "no-bridge",
  // "cancelled", "navigated", "new-window", "shown", "closed", "message-box" (its text),
  // "used-after-close" (the host called a view that it had closed), "hung" (the page has begun to
  // hang: it holds what it is asked from now on).
  std::string event;
  std::string uri{};
  int status = 0;
  std::string headers{};
  // For "served", the body; for "script", the script; for "new-window", "handled" or "opened".
  std::string text{};

  void describe(Fields& fields) {
    fields.add("window", window);
    fields.add("event", event);
    fields.add("uri", uri);
    fields.add("status", status);
    fields.add("headers", headers);
    fields.add("text", text);
  }
};

inline Path act_file(Path loader) { return loader += ".act"; }
inline Path page_file(Path loader) { return loader += ".page"; }
inline Path notes_file(Path loader) { return loader += ".notes"; }

}  // namespace murel::test
