// One run of the real murel-headless, driven as a page would. Any thread may call commands.
#pragma once

#include "base/thread.h"
#include "host/invocation.h"
#include "tests/support/basics/recorded_events.h"
#include "tests/support/headless/installation.h"

namespace murel::test {

class HeadlessApp {
 public:
  explicit HeadlessApp(const Installation& installation);
  // Started by `command`, such as one from with_unread_errors.
  explicit HeadlessApp(ProcessOptions command);
  // Ends the run, and fails the test unless the application then exits with code 0.
  ~HeadlessApp();

  CommandResult call(std::string_view command, const Json& payload = Json::object(),
                     std::string_view window = kMainWindow);
  // The value, or the error, of a call that should give one; they throw on the other.
  Json ok(std::string_view command, const Json& payload = Json::object(),
          std::string_view window = kMainWindow);
  Json error(std::string_view command, const Json& payload = Json::object(),
             std::string_view window = kMainWindow);

  // For calls that overlap: send answers an id, reply waits for that call's outcome.
  int send(std::string_view command, const Json& payload = Json::object(),
           std::string_view window = kMainWindow);
  CommandResult reply(const Json& id);
  void send_line(std::string_view line);
  void send_bytes(std::string_view bytes);

  RecordedEvents& events() { return events_; }
  // Standard error so far.
  std::string log() const;
  int64_t process_id() const { return process_.id(); }
  double resident_megabytes() const;
  double peak_resident_megabytes() const;

  // Each answers the exit code; the first ends the application's input, the second asks the
  // application to stop as a terminal or a launcher does.
  int exit();
  int stop(Process::StopRequest request);
  int wait_for_exit();
  void kill();

 private:
  void pump();
  void take_line(std::string_view line);

  Process process_;
  std::mutex input_mutex_;
  std::atomic<int> last_id_ = 0;
  bool exit_seen_ = false;
  RecordedEvents events_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<std::string, CommandResult> replies_;
  std::string log_;
  std::optional<int> exit_code_;
  Thread pump_;
};

// What a run gave once it ended, or its time ran out and it was killed.
struct Ended {
  std::optional<int> exit_code;
  std::string output;
  std::string errors;
};
Ended run_to_end(Process& app);

// A run whose input was closed, and how long after that it ended: a reader's allowance counts from
// the input's end.
struct EndedAfterInput : Ended {
  Duration after_input{};
};
EndedAfterInput close_input_and_run_to_end(Process& app);

// Requests, one a line, of as many `qr_code_svg` pictures: each a reply of about 800 KB.
std::string picture_requests(int count);

// The most memory that a process of this system has held so far, on Linux.
double peak_resident_megabytes(int64_t process);
// The processor time that a process of this system has used so far, on Linux.
double processor_seconds(int64_t process);

// The program's standard output or error goes into a pipe at `pipe`, which it holds open itself and
// which nobody reads; a full one has no room left even for the program's first byte.
enum class PipeStart { empty, full };
ProcessOptions with_unread_stream(ProcessOptions command, const Path& pipe, Process::Stream stream,
                                  PipeStart start = PipeStart::empty);

// The program sees `folder` as read-only, but for `writable` inside it. None where this system
// cannot show a program such a view of its files.
std::optional<ProcessOptions> with_read_only_folder(ProcessOptions command, const Path& folder,
                                                    const Path& writable);

// The payload {"args": record}, from the record's JSON text.
Json args(std::string_view record);

}  // namespace murel::test
