// A small real program in the place of an outside one: the driver helper, the flasher, an
// installer. It notes each command line, and acts as the test has told it for that line's first
// argument.
#pragma once

#include <map>

#include "base/json_record.h"
#include "tests/support/basics/basics.h"

namespace murel::test {

struct StandInAct {
  // Goes to the file named by "--response-file" when there is one; none writes no file.
  std::optional<std::string> output{};
  std::string errors{};
  int exit_code = 0;
  // After writing, runs on until the test calls release (or for a minute).
  bool hang = false;

  void describe(Fields& fields) {
    fields.add("output", output);
    fields.add("errors", errors);
    fields.add("exitCode", exit_code);
    fields.add("hang", hang);
  }
};

class StandIn {
 public:
  // Puts a copy at `path`, from the given build's programs.
  explicit StandIn(Path path, const Path& programs = program_folder());

  // The verb "*" serves all that have no act of their own.
  void on(const std::string& verb, const StandInAct& act);
  void release() const;

  std::vector<std::vector<std::string>> calls() const;
  const Path& path() const { return path_; }

  // The files beside the program by which the two sides talk.
  static Path acts_file(Path program) { return program += ".acts"; }
  static Path calls_file(Path program) { return program += ".calls"; }
  static Path release_file(Path program) { return program += ".release"; }

 private:
  Path path_;
  std::map<std::string, StandInAct> acts_;
};

}  // namespace murel::test
