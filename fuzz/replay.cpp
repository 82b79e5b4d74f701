// Stands in for libFuzzer: runs the target once on each file of a folder.
#include "base/files.h"
#include "fuzz/target.h"

int main(int argc, char** argv) {
  using namespace murel;
  const std::vector<FileInfo> files = list_files(argc == 2 ? argv[1] : "");
  fuzz::require(!files.empty(), "name a folder with inputs");
  for (const FileInfo& file : files) {
    fmt::print(stderr, "{}\n", path_text(file.path));
    // A buffer of its exact size, so that a sanitizer sees a read past its end.
    const std::string contents = read_file(file.path).value();
    const Bytes input(contents.begin(), contents.end());
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
}
