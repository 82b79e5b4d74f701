#include "tests/support/stand_in/stand_in.h"

namespace murel::test {

StandIn::StandIn(Path path, const Path& programs) : path_(std::move(path)) {
  const Path windows_build = programs / "stand-in.exe";
  must(create_folders(path_.parent_path()));
  std::filesystem::copy_file(is_file(windows_build) ? windows_build : programs / "stand-in", path_);
}

void StandIn::on(const std::string& verb, const StandInAct& act) {
  acts_[verb] = act;
  must(replace_file(acts_file(path_), to_json(acts_).dump()));
}

void StandIn::release() const { must(write_file(release_file(path_), "")); }

std::vector<std::vector<std::string>> StandIn::calls() const {
  return must(from_json<std::vector<std::vector<std::string>>>(read_json_lines(calls_file(path_))));
}

}  // namespace murel::test
