#include "pal/serial_port.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "base/thread.h"
#include "windows/handle.h"

namespace murel {
namespace {

constexpr DWORD kDriverQueueSize = 16384;
// For a driver that does not honour the port's time-outs.
constexpr Duration kDriverGrace = 200ms;

constexpr std::array kTimedOutCodes{121,  258,  594,  995,  1053,  1121,  1460,  5910, 7012,
                                    7040, 8014, 8226, 9705, 10060, 13805, 15402, 15403};
constexpr std::array kGoneCodes{2, 3, 15, 53, 67, 109, 232, 10053, 10054, 10057};

// Where the system keeps its devices by name: "\\.\COM3" is COM3, and COM10 and above are
// reached only through it.
constexpr std::string_view kDeviceNamespace = R"(\\.\)";

bool starts_with_ignoring_case(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() &&
         CompareStringOrdinal(text.data(), static_cast<int>(prefix.size()), prefix.data(),
                              static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

std::wstring full_path(const std::wstring& name) {
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length =
        GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) {
      return name;
    }
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
  return name;
}

// What CreateFileW is given for a port's name: a bare name such as "COM3" is looked for in the
// device namespace.
std::wstring path_to_open(const std::string& name) {
  return to_wide(name.starts_with('\\') || name.starts_with('/')
                     ? name
                     : std::string(kDeviceNamespace) + name);
}

// What Windows makes of that path before it opens it: forward slashes are backslashes, and "." and
// trailing dots and blanks go. Then "\\.\", "\\?\" and "\??\" only say that a device is meant,
// and "Global\" and the like only where the system keeps the names of devices: what is left names
// the port. Only "\\?\" and "\??\" are passed on as they stand.
std::string name_as_opened(const std::string& name) {
  constexpr std::array<std::wstring_view, 2> kVerbatim{LR"(\\?\)", LR"(\??\)"};
  constexpr std::array<std::wstring_view, 3> kDevices{LR"(\\.\)", LR"(\\?\)", LR"(\??\)"};
  constexpr std::array<std::wstring_view, 4> kWhereDevicesAre{LR"(Global\)", LR"(GLOBALROOT\??\)",
                                                              LR"(GLOBALROOT\GLOBAL??\)",
                                                              LR"(GLOBALROOT\DosDevices\)"};
  const std::wstring wide = path_to_open(name);
  const bool verbatim = std::ranges::any_of(
      kVerbatim, [&](std::wstring_view prefix) { return wide.starts_with(prefix); });
  const std::wstring read = verbatim ? wide : full_path(wide);
  std::wstring_view rest = read;
  const auto device = std::ranges::find_if(
      kDevices, [&](std::wstring_view prefix) { return rest.starts_with(prefix); });
  if (device == kDevices.end()) {
    return {};
  }
  rest.remove_prefix(device->size());
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (const std::wstring_view prefix : kWhereDevicesAre) {
      if (starts_with_ignoring_case(rest, prefix)) {
        rest.remove_prefix(prefix.size());
        stripped = true;
      }
    }
  }
  return from_wide(rest);
}

// The object that a device's name, as `name_as_opened` left it, leads to: "GLOBALROOT\Device\X"
// names it itself, and any other name is an alias in the system's table, which may lead to another
// alias ("\??\COM7") before it reaches the device.
std::string device_object_of(const std::string& opened_as) {
  constexpr std::wstring_view kRoot = LR"(GLOBALROOT)";
  constexpr std::array<std::wstring_view, 3> kAliases{LR"(\??\)", LR"(\GLOBAL??\)",
                                                      LR"(\DosDevices\)"};
  // More than any chain of aliases that a driver or a player makes, and an end to a loop.
  constexpr int kMostAliases = 8;
  std::wstring name = to_wide(opened_as);
  if (starts_with_ignoring_case(name, kRoot) && name.size() > kRoot.size() &&
      name[kRoot.size()] == L'\\') {
    name.erase(0, kRoot.size());
  }
  for (int hop = 0; hop < kMostAliases && !name.empty(); ++hop) {
    const auto alias = std::ranges::find_if(kAliases, [&](std::wstring_view prefix) {
      return starts_with_ignoring_case(name, prefix);
    });
    if (name.starts_with(L'\\') && alias == kAliases.end()) {
      return from_wide(name);
    }
    if (alias != kAliases.end()) {
      name.erase(0, alias->size());
    }
    // Several targets, each ended by a zero, the first the one in force.
    std::wstring targets(1024, L'\0');
    const DWORD length =
        QueryDosDeviceW(name.c_str(), targets.data(), static_cast<DWORD>(targets.size()));
    if (length == 0) {
      return {};
    }
    name = targets.c_str();
  }
  return {};
}

bool is_among(std::span<const int> codes, const OsError& error) {
  return std::ranges::find(codes, error.code) != codes.end();
}

OsResult<> configure(HANDLE port, uint32_t baud_rate) {
  DCB state{};
  state.DCBlength = sizeof(state);
  MUREL_TRY(checked(GetCommState(port, &state)));
  state.BaudRate = baud_rate;
  state.ByteSize = 8;
  state.Parity = NOPARITY;
  state.StopBits = ONESTOPBIT;
  state.fBinary = TRUE;
  state.fDtrControl = DTR_CONTROL_DISABLE;
  state.fRtsControl = RTS_CONTROL_DISABLE;
  state.fParity = state.fOutxCtsFlow = state.fOutxDsrFlow = state.fDsrSensitivity = FALSE;
  state.fTXContinueOnXoff = state.fOutX = state.fInX = FALSE;
  state.fErrorChar = state.fNull = state.fAbortOnError = FALSE;
  MUREL_TRY(checked(SetCommState(port, &state)));

  // Not the form "return at the first byte" (MAXDWORD, MAXDWORD, n), with which a read hangs under
  // Wine: read() has the same effect by waiting for one byte and then taking what else is there.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(whole_millis(SerialPort::kReadTimeout));
  timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(whole_millis(SerialPort::kWriteTimeout));
  MUREL_TRY(checked(SetCommTimeouts(port, &timeouts)));
  MUREL_TRY(checked(SetupComm(port, kDriverQueueSize, kDriverQueueSize)));
  // On the board these two lines are wired to reset and boot mode. Not every driver has them.
  EscapeCommFunction(port, CLRDTR);
  EscapeCommFunction(port, CLRRTS);
  return {};
}

OsResult<Handle> make_event() {
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  MUREL_TRY(checked(event ? TRUE : FALSE));
  return event;
}

class OverlappedPort final : public SerialPort {
 public:
  OverlappedPort(Handle port, Handle read_event, Handle write_event)
      : port_(std::move(port)),
        read_event_(std::move(read_event)),
        write_event_(std::move(write_event)) {}

  OsResult<size_t> read(std::span<uint8_t> buffer) override {
    const OsResult<size_t> first = read_exactly(buffer.first(1));
    DWORD line_errors = 0;
    COMSTAT status{};
    if (first != size_t{1} || ClearCommError(port_.get(), &line_errors, &status) == FALSE) {
      return first;
    }
    const size_t waiting = std::min<size_t>(status.cbInQue, buffer.size() - 1);
    // An error here comes again with the next read; the first byte must not be lost to it.
    return 1 + (waiting > 0 ? read_exactly(buffer.subspan(1, waiting)).value_or(0) : 0);
  }

  OsResult<Written> write(ByteView bytes) override {
    OVERLAPPED operation{};
    operation.hEvent = write_event_.get();
    const Instant start = steady_now();
    const OsResult<> started = checked(WriteFile(
        port_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &operation));
    const Duration submit_time = steady_now() - start;
    // Whatever its code, a refusal is no time-out: taken for one, it would be retried without
    // pause.
    if (!started && started.error().code != ERROR_IO_PENDING) {
      return fail(started.error());
    }
    return complete(started, operation, kWriteTimeout).map([&](size_t count) {
      return Written{count, submit_time};
    });
  }

  // The port's time-outs do not apply to this, so a stop request has to end it.
  OsResult<> flush() override {
    const std::stop_callback cancel(this_thread::stop_token(),
                                    [this] { CancelIoEx(port_.get(), nullptr); });
    if (this_thread::stop_requested()) {
      return fail(OsError{ERROR_OPERATION_ABORTED});
    }
    return checked(FlushFileBuffers(port_.get()));
  }

 private:
  OsResult<size_t> read_exactly(std::span<uint8_t> buffer) const {
    OVERLAPPED operation{};
    operation.hEvent = read_event_.get();
    const OsResult<> started = checked(ReadFile(
        port_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &operation));
    return complete(started, operation, kReadTimeout);
  }

  // The system owns `operation` and the buffer until this returns. Some drivers report a time-out
  // as an error and others as a short count; here it is always the count.
  OsResult<size_t> complete(OsResult<> outcome, OVERLAPPED& operation, Duration timeout) const {
    const bool pending = !outcome && outcome.error().code == ERROR_IO_PENDING;
    if (pending &&
        !wait_for_handles({&operation.hEvent, 1}, deadline_after(timeout + kDriverGrace))) {
      CancelIoEx(port_.get(), &operation);
    }
    DWORD count = 0;
    if (outcome || pending) {
      outcome = checked(GetOverlappedResult(port_.get(), &operation, &count, TRUE));
    }
    if (!outcome && !is_among(kTimedOutCodes, outcome.error())) {
      return fail(outcome.error());
    }
    return count;
  }

  const Handle port_;
  const Handle read_event_;
  const Handle write_event_;
};

}  // namespace

// The device namespace ignores case, like the file system.
SerialPortNameFacts serial_port_name_facts(const std::string& name) {
  std::string opened_as = name_as_opened(name);
  std::string device_object = opened_as.empty() ? std::string() : device_object_of(opened_as);
  return {.case_blind = true,
          .system_name = std::move(opened_as),
          .device_object = std::move(device_object)};
}

OsResult<std::unique_ptr<SerialPort>> com_port_open(const std::string& name, uint32_t baud_rate) {
  Handle port(CreateFileW(path_to_open(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  MUREL_TRY(checked(port ? TRUE : FALSE));
  MUREL_TRY(configure(port.get(), baud_rate));
  OsResult<Handle> read_event = make_event();
  MUREL_TRY(read_event);
  OsResult<Handle> write_event = make_event();
  MUREL_TRY(write_event);
  return std::make_unique<OverlappedPort>(std::move(port), std::move(*read_event),
                                          std::move(*write_event));
}

bool is_port_gone(const OsError& error) { return is_among(kGoneCodes, error); }

// A port that another program holds is refused with ERROR_ACCESS_DENIED, and no user is kept from
// one by rights: that error is the other program's.
bool is_port_denied(const OsError&) { return false; }

}  // namespace murel
