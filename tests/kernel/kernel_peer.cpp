#include "tests/kernel/kernel_peer.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/files.h"
#include "base/numbers.h"
#include "base/text.h"
#include "pal/process.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

constexpr const char* kQemu = "qemu-system-x86_64";
// Software emulation boots in seconds when the machine is quiet; this is for a loaded one.
constexpr Duration kBootPatience = 240s;

bool on_path(const std::string& program) {
  const char* const path = std::getenv("PATH");
  for (const std::string_view folder : split(path != nullptr ? path : "", ':')) {
    if (!folder.empty() && std::filesystem::exists(Path(folder) / program)) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> newest_kernel() {
  std::optional<std::string> newest;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/boot", error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("vmlinuz-")) {
      continue;
    }
    const std::string version = name.substr(8);
    if (std::filesystem::exists(Path("/lib/modules") / version / "modules.dep") &&
        (!newest || strverscmp(version.c_str(), newest->c_str()) > 0)) {
      newest = version;
    }
  }
  return newest;
}

// Runs a program to its end, and answers what it printed; throws unless it ends well in time.
std::string run(const ProcessOptions& options, Duration patience) {
  Process process = must(Process::spawn(options));
  std::string output;
  const auto code = must(process.wait(deadline_after(patience),
                                      [&](auto, std::string_view bytes) { output += bytes; }));
  if (code != 0) {
    process.kill();
    throw std::runtime_error(
        fmt::format("{} {}: {}", options.program.string(),
                    code ? fmt::format("ended with {}", *code) : "ran too long", output));
  }
  return output;
}

std::map<std::string, ReplayedScenario> parse(std::string_view output) {
  std::map<std::string, ReplayedScenario> scenarios;
  ReplayedScenario* scenario = &scenarios[""];
  std::vector<InputEvent> removal_events;
  std::vector<InputEvent>* events = &removal_events;
  bool done = false;
  for (std::string_view line : split(output, '\n')) {
    // The guest's serial port ends its lines with CR LF.
    line = trim(line);
    const std::vector<std::string_view> words = split(line, ' ');
    const std::string_view word = words.front();
    const auto number = [&](size_t index) {
      return parse_integer<int32_t>(words.at(index)).value();
    };
    if (word == "scenario" && words.size() == 2) {
      scenario = &scenarios[std::string(words[1])];
      events = &removal_events;
    } else if (word == "device" && words.size() > 2) {
      scenario->devices[number(1)] = std::string(line.substr(line.find("driver=")));
    } else if (word == "report" && words.size() == 3) {
      scenario->reports.push_back({number(1), from_hex(words[2]).value(), {}});
      events = &scenario->reports.back().events;
    } else if (word == "event" && words.size() == 5) {
      events->push_back(
          {static_cast<uint16_t>(number(2)), static_cast<uint16_t>(number(3)), number(4)});
    } else if (word == "destroying") {
      events = &removal_events;
    } else if (word == "destroyed" && words.size() == 2) {
      scenario->destroyed.push_back(number(1));
    } else if (word == "done") {
      done = true;
    } else if (!line.empty()) {
      scenario->errors.emplace_back(line);
    }
  }
  if (!done) {
    throw std::runtime_error("the replay did not finish: " + std::string(output));
  }
  return scenarios;
}

}  // namespace

std::optional<std::string> KernelPeer::unavailable() {
  std::vector<std::string> missing;
  if (!on_path(kQemu)) {
    missing.emplace_back("qemu-system-x86_64 (package qemu-system-x86)");
  }
  if (!newest_kernel()) {
    missing.emplace_back("a kernel image with its modules (package linux-image-amd64)");
  }
  if (!std::filesystem::exists("/bin/busybox")) {
    missing.emplace_back("a static busybox (package busybox-static)");
  }
  if (missing.empty()) {
    return std::nullopt;
  }
  return "missing " + join(missing, ", ");
}

std::string KernelPeer::version() { return newest_kernel().value_or("none"); }

std::map<std::string, ReplayedScenario> KernelPeer::replay(const std::string& script) {
  const TempFolder folder;
  const std::string kernel = version();
  const Path initramfs = folder / "initramfs.gz";
  run({.program = source_file("tests/kernel/make-initramfs"),
       .arguments = {kernel, folder.write("replay.txt", script).string(), initramfs.string()}},
      120s);
  // The first serial port takes the console, the second only the replay's results.
  run({.program = kQemu,
       .arguments = {"-machine", "q35,accel=tcg", "-m", "512", "-nodefaults", "-no-reboot",
                     "-display", "none", "-kernel", "/boot/vmlinuz-" + kernel, "-initrd",
                     initramfs.string(), "-append", "console=ttyS0 panic=-1 quiet", "-serial",
                     "file:" + (folder / "console.txt").string(), "-serial",
                     "file:" + (folder / "results.txt").string()}},
      kBootPatience);
  const std::string results = must(read_file(folder / "results.txt"));
  if (results.empty()) {
    throw std::runtime_error("the kernel printed no results: " +
                             must(read_file(folder / "console.txt")));
  }
  return parse(results);
}

}  // namespace murel::test
