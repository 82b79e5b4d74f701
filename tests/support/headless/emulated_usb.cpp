#include "tests/support/headless/emulated_usb.h"

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "tests/support/basics/basics.h"

namespace murel::test {
namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";
// AddressSanitizer would otherwise insist on being loaded first.
constexpr const char* kAnyLinkOrder = "verify_asan_link_order=0";

std::vector<std::string> arguments_of(const std::vector<UsbScript>& scripts) {
  std::vector<std::string> arguments;
  for (const UsbScript& script : scripts) {
    arguments.push_back(script.duration
                            ? fmt::format("{}@{}", script.request, whole_micros(*script.duration))
                            : fmt::format("{}={}", script.request, fmt::join(script.codes, ",")));
  }
  return arguments;
}

}  // namespace

EmulatedUsb::EmulatedUsb(Installation& installation, const std::vector<UsbScript>& scripts)
    // GLib is not instrumented, so the sanitizers misjudge the emulator itself.
    : process_(must(Process::spawn(
          {.program = program_folder() / "usb-phone",
           .arguments = arguments_of(scripts),
           .environment = {{"LD_PRELOAD", kPreload},
                           {"ASAN_OPTIONS", fmt::format("{} detect_leaks=0", kAnyLinkOrder)},
                           {"TSAN_OPTIONS", "report_bugs=0"}},
           .pipe_input = true}))) {
  EXPECT_TRUE(eventually([&] { return read_until(deadline_after(1ms)).size() > 1; }));
  installation.set_env("UMOCKDEV_DIR", std::string(split(output_, '\n').front()));
  installation.set_env("LD_PRELOAD", kPreload);
  installation.set_env("ASAN_OPTIONS", kAnyLinkOrder);
}

bool EmulatedUsb::await_request(std::string_view beginning) {
  return eventually([&] {
    return std::ranges::any_of(read_until(deadline_after(1ms)), [&](std::string_view request) {
      return request.starts_with(beginning);
    });
  });
}

size_t EmulatedUsb::requests_so_far() {
  read(deadline_after(0ms));
  // The first line is the test bed's folder.
  return lines_told_ - 1;
}

std::vector<std::string> EmulatedUsb::finish() {
  process_.close_input();
  const std::vector<std::string_view> lines = read_until(patience());
  return {lines.begin() + 1, lines.end() - 1};
}

std::vector<std::string_view> EmulatedUsb::read_until(Instant deadline) {
  read(deadline);
  return split(output_, '\n');
}

void EmulatedUsb::read(Instant deadline) {
  must(process_.wait(deadline, [&](Process::Stream stream, std::string_view bytes) {
    if (stream == Process::Stream::output) {
      output_ += bytes;
      lines_told_ += std::ranges::count(bytes, '\n');
    }
  }));
}

}  // namespace murel::test
