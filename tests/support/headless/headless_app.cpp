#include "tests/support/headless/headless_app.h"

#include <gtest/gtest.h>

#include "base/numbers.h"
#include "base/text.h"

namespace murel::test {
namespace {

Process start(ProcessOptions command) {
  command.pipe_input = true;
  return must(Process::spawn(command));
}

double status_megabytes(int64_t process, std::string_view key) {
  const std::string status = must(read_file(fmt::format("/proc/{}/status", process)));
  return parse_double(split_words(status.substr(status.find(key))).at(1)).value() * 1024 / 1e6;
}

}  // namespace

double peak_resident_megabytes(int64_t process) { return status_megabytes(process, "VmHWM:"); }

double processor_seconds(int64_t process) {
  const std::string stat = must(read_file(fmt::format("/proc/{}/stat", process)));
  // After the name, which stands in brackets and may hold anything, the user and the system time
  // are the 12th and 13th fields, in the hundredths of a second that the kernel always tells.
  const std::vector<std::string_view> fields =
      split_words(std::string_view(stat).substr(stat.rfind(')') + 1));
  constexpr double kTicksPerSecond = 100;
  return static_cast<double>(parse_integer<uint64_t>(fields.at(11)).value() +
                             parse_integer<uint64_t>(fields.at(12)).value()) /
         kTicksPerSecond;
}

HeadlessApp::HeadlessApp(const Installation& installation)
    : HeadlessApp(installation.command("murel-headless")) {}

HeadlessApp::HeadlessApp(ProcessOptions command)
    : process_(start(std::move(command))),
      pump_(Thread::start_essential("test-pump", [this] { pump(); })) {}

HeadlessApp::~HeadlessApp() {
  if (!exit_seen_) {
    EXPECT_EQ(exit(), 0) << "the application did not exit cleanly";
  }
  if (testing::Test::HasFailure() || std::uncaught_exceptions() > 0) {
    fmt::print(stderr, "The application's log:\n{}\n", log());
  }
}

void HeadlessApp::pump() {
  std::string pending;
  const auto exit_code = process_.wait(kNever, [&](Process::Stream stream, std::string_view bytes) {
    if (stream == Process::Stream::error) {
      const std::lock_guard lock(mutex_);
      log_ += bytes;
      return;
    }
    const size_t searched = pending.size();
    pending += bytes;
    size_t start = 0;
    for (size_t end = pending.find('\n', searched); end != std::string::npos;
         end = pending.find('\n', start)) {
      take_line(std::string_view(pending).substr(start, end - start));
      start = end + 1;
    }
    pending.erase(0, start);
  });
  const std::lock_guard lock(mutex_);
  exit_code_ = exit_code.value_or(std::nullopt).value_or(-1);
  changed_.notify_all();
}

void HeadlessApp::take_line(std::string_view line) {
  // Verbatim, so that a test can check the order of a record's keys.
  const Json message = Json::parse_verbatim(line).value_or(Json());
  if (message.find("event") != nullptr && message["window"].is_null()) {
    events_.emit(message["event"].text(), message["payload"]);
  } else if (message.find("event") != nullptr) {
    events_.emit_to(message["window"].text(), message["event"].text(), message["payload"]);
  } else if (message.find("id") != nullptr) {
    const std::lock_guard lock(mutex_);
    replies_.emplace(message["id"].dump(), message.find("ok") != nullptr
                                               ? CommandResult(message["ok"])
                                               : CommandResult(fail(message["error"])));
    changed_.notify_all();
  } else {
    ADD_FAILURE() << "standard output carried something else: " << line;
  }
}

void HeadlessApp::send_line(std::string_view line) { send_bytes(std::string(line) + '\n'); }

void HeadlessApp::send_bytes(std::string_view bytes) {
  const std::lock_guard lock(input_mutex_);
  must(process_.write_input(bytes));
}

int HeadlessApp::send(std::string_view command, const Json& payload, std::string_view window) {
  const int id = ++last_id_;
  send_line(Json::object({{"id", id}, {"cmd", command}, {"payload", payload}, {"window", window}})
                .dump());
  return id;
}

CommandResult HeadlessApp::reply(const Json& id) {
  const std::string key = id.dump();
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, patience(), [&] { return replies_.contains(key) || exit_code_; });
  if (!replies_.contains(key)) {
    throw std::runtime_error("no reply came to call " + key);
  }
  return std::move(replies_.extract(replies_.lower_bound(key)).mapped());
}

CommandResult HeadlessApp::call(std::string_view command, const Json& payload,
                                std::string_view window) {
  return reply(send(command, payload, window));
}

Json HeadlessApp::ok(std::string_view command, const Json& payload, std::string_view window) {
  return must(call(command, payload, window).map_error([&](const Json& error) {
    return fmt::format("{}: {}", command, error.dump());
  }));
}

Json HeadlessApp::error(std::string_view command, const Json& payload, std::string_view window) {
  return error_of(call(command, payload, window));
}

std::string HeadlessApp::log() const {
  const std::lock_guard lock(mutex_);
  return log_;
}

double HeadlessApp::resident_megabytes() const { return status_megabytes(process_id(), "VmRSS:"); }

double HeadlessApp::peak_resident_megabytes() const {
  return murel::test::peak_resident_megabytes(process_id());
}

int HeadlessApp::exit() {
  {
    const std::lock_guard lock(input_mutex_);
    process_.close_input();
  }
  return wait_for_exit();
}

int HeadlessApp::stop(Process::StopRequest request) {
  must(process_.ask_to_stop(request));
  return wait_for_exit();
}

int HeadlessApp::wait_for_exit() {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, patience(), [&] { return exit_code_.has_value(); });
  lock.unlock();
  kill();
  return exit_code_.value();
}

void HeadlessApp::kill() {
  exit_seen_ = true;
  pump_.stop_and_join();
  process_.kill();
}

Ended run_to_end(Process& app) {
  Ended ended;
  ended.exit_code = must(app.wait(patience(), [&](Process::Stream stream, std::string_view bytes) {
    (stream == Process::Stream::output ? ended.output : ended.errors) += bytes;
  }));
  if (!ended.exit_code) {
    app.kill();
  }
  return ended;
}

EndedAfterInput close_input_and_run_to_end(Process& app) {
  app.close_input();
  const Instant input_ended = steady_now();
  EndedAfterInput ended{run_to_end(app)};
  ended.after_input = steady_now() - input_ended;
  fmt::print("the program ended {:.1f} s after the end of its input\n",
             as_seconds(ended.after_input));
  return ended;
}

std::string picture_requests(int count) {
  std::string requests;
  const std::string data(2'300, 'a');
  for (int id = 1; id <= count; ++id) {
    requests += fmt::format(R"({{"id":{},"cmd":"qr_code_svg","payload":{{"data":"{}"}}}})"
                            "\n",
                            id, data);
  }
  return requests;
}

ProcessOptions with_unread_stream(ProcessOptions command, const Path& pipe, Process::Stream stream,
                                  PipeStart start) {
  const std::string redirect = stream == Process::Stream::output ? ">" : "2>";
  // Whole pages, each written at once or not at all, until the pipe takes no more.
  const std::string fill = start == PipeStart::full
                               ? R"({ dd if=/dev/zero of="$pipe" bs=4096 oflag=nonblock; true; } )"
                                 R"(2>/dev/null && )"
                               : "";
  std::vector<std::string> arguments{"-c",
                                     R"(pipe=$1; shift; mkfifo "$pipe" && exec 3<>"$pipe" && )" +
                                         fill + R"(exec "$@" )" + redirect + R"("$pipe")",
                                     "sh", path_text(pipe), path_text(command.program)};
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  command.program = "sh";
  command.arguments = std::move(arguments);
  return command;
}

std::optional<ProcessOptions> with_read_only_folder(ProcessOptions command, const Path& folder,
                                                    const Path& writable) {
  // A mount namespace of its own, in which even a superuser cannot write there.
  const std::vector<std::string> unshare{"-r", "-m", "sh", "-c"};
  Process probe = must(Process::spawn({.program = "unshare", .arguments = {"-r", "-m", "true"}}));
  if (must(probe.wait(patience())) != 0) {
    return std::nullopt;
  }
  std::vector<std::string> arguments = unshare;
  arguments.insert(arguments.end(),
                   {R"(mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && )"
                    R"(mount --bind "$2" "$2" && mount -o remount,bind,rw "$2" && )"
                    R"(shift 2 && exec "$@")",
                    "sh", path_text(folder), path_text(writable), path_text(command.program)});
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  command.program = "unshare";
  command.arguments = std::move(arguments);
  return command;
}

Json args(std::string_view record) {
  return Json::object({{"args", must(Json::parse_verbatim(record))}});
}

}  // namespace murel::test
