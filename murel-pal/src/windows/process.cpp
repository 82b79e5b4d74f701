#include "pal/process.h"

#include "windows/shell_execute.h"
// Needs windows.h first.
#include <shellapi.h>

#include <algorithm>
#include <array>

#include "base/scope_exit.h"
#include "base/text.h"
#include "base/thread.h"

namespace murel {
namespace {

// An anonymous pipe cannot be waited on, only asked.
constexpr Duration kPipePollInterval = 10ms;
constexpr DWORD kPipeSize = 65'536;

struct Pipe {
  Handle reading;
  Handle writing;
};

OsResult<> open_pipe(Pipe& pipe) {
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  MUREL_TRY(checked(CreatePipe(&reading, &writing, nullptr, kPipeSize)));
  pipe = {Handle(reading), Handle(writing)};
  return {};
}

OsResult<std::wstring> parameter_text(const std::vector<std::string>& arguments) {
  std::vector<std::string> quoted;
  for (const std::string& argument : arguments) {
    // A NUL would end the command line, and with it the arguments that follow.
    if (argument.find('\0') != std::string::npos) {
      return fail(OsError{ERROR_INVALID_PARAMETER});
    }
    quoted.push_back(quote_windows_arg(argument));
  }
  return to_wide(join(quoted, " "));
}

std::wstring environment_block(const ProcessOptions& options) {
  std::wstring block;
  wchar_t* const inherited = GetEnvironmentStringsW();
  for (const wchar_t* entry = inherited; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::string name(split(from_wide(entry), '=').front());
    if (std::ranges::none_of(options.environment, [&](const auto& change) {
          return equals_ignoring_case(change.first, name);
        })) {
      block.append(entry) += L'\0';
    }
  }
  FreeEnvironmentStringsW(inherited);
  for (const auto& [name, value] : options.environment) {
    if (value) {
      block.append(to_wide(name + '=' + *value)) += L'\0';
    }
  }
  return block + L'\0';
}

// `streams` become the child's input, output and error, and are all that it inherits.
OsResult<Handle> start(const ProcessOptions& options, std::array<HANDLE, 3> streams) {
  const OsResult<std::wstring> parameters = parameter_text(options.arguments);
  MUREL_TRY(parameters);
  const std::wstring program = Path(options.program).make_preferred();
  std::wstring command_line = L'"' + program + L"\" " + *parameters;
  std::wstring environment = environment_block(options);
  for (const HANDLE stream : streams) {
    MUREL_TRY(checked(SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)));
  }

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<std::byte> attributes(size);
  STARTUPINFOEXW startup{};
  startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  MUREL_TRY(checked(InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size)));
  const ScopeExit release([&] { DeleteProcThreadAttributeList(startup.lpAttributeList); });
  MUREL_TRY(checked(UpdateProcThreadAttribute(startup.lpAttributeList, 0,
                                              PROC_THREAD_ATTRIBUTE_HANDLE_LIST, streams.data(),
                                              sizeof streams, nullptr, nullptr)));
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = streams[0];
  startup.StartupInfo.hStdOutput = streams[1];
  startup.StartupInfo.hStdError = streams[2];

  PROCESS_INFORMATION started{};
  MUREL_TRY(checked(
      CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                     environment.data(), nullptr, &startup.StartupInfo, &started)));
  CloseHandle(started.hThread);
  return Handle(started.hProcess);
}

// Takes what one pipe holds now; true when that was something.
bool drain(const Handle& pipe, Process::Stream stream, const Process::OutputHandler& on_output) {
  DWORD count = 0;
  if (!pipe || PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &count, nullptr) == FALSE ||
      count == 0) {
    return false;
  }
  std::string bytes(count, '\0');
  if (ReadFile(pipe.get(), bytes.data(), count, &count, nullptr) == FALSE) {
    return false;
  }
  if (on_output) {
    on_output(stream, {bytes.data(), count});
  }
  return true;
}

}  // namespace

struct Process::Child {
  Handle process{};
  Handle input{};
  Handle output{};
  Handle error{};
};

Process::Process(std::unique_ptr<Child> child) : child_(std::move(child)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;
Process::~Process() = default;

OsResult<Process> Process::spawn(const ProcessOptions& options) {
  Pipe input;
  Pipe output;
  Pipe error;
  MUREL_TRY(open_pipe(input));
  MUREL_TRY(open_pipe(output));
  MUREL_TRY(open_pipe(error));
  OsResult<Handle> process =
      start(options, {input.reading.get(), output.writing.get(), error.writing.get()});
  MUREL_TRY(process);
  return Process(std::make_unique<Child>(std::move(*process),
                                         options.pipe_input ? std::move(input.writing) : Handle(),
                                         std::move(output.reading), std::move(error.reading)));
}

OsResult<Process> Process::launch(const Path& program, const std::vector<std::string>& arguments,
                                  Launch how) {
  const OsResult<std::wstring> parameters = parameter_text(arguments);
  MUREL_TRY(parameters);
  const Path file = Path(program).make_preferred();
  OsResult<Handle> process =
      how == Launch::elevated_hidden
          ? shell_execute(L"runas", file, *parameters, SW_HIDE)
          : shell_execute(how == Launch::open ? L"open" : L"runas", file, *parameters,
                          SW_SHOWNORMAL, file.parent_path().c_str());
  MUREL_TRY(process);
  return Process(std::make_unique<Child>(std::move(*process)));
}

OsResult<std::optional<int>> Process::wait(Instant deadline, const OutputHandler& on_output) {
  const HANDLE process = child_->process.get();
  for (;;) {
    // In this order: whatever an ended child wrote is in the pipes by now.
    const DWORD state = WaitForSingleObject(process, 0);
    MUREL_TRY(checked(state != WAIT_FAILED));
    const bool had_output = drain(child_->output, Stream::output, on_output);
    const bool had_error = drain(child_->error, Stream::error, on_output);
    if (state == WAIT_OBJECT_0) {
      DWORD exit_code = 0;
      MUREL_TRY(checked(GetExitCodeProcess(process, &exit_code)));
      return static_cast<int>(exit_code);
    }
    if (steady_now() >= deadline || this_thread::stop_requested()) {
      return std::nullopt;
    }
    if (!had_output && !had_error) {
      wait_for_handles({&process, 1}, child_->output
                                          ? std::min(deadline, deadline_after(kPipePollInterval))
                                          : deadline);
    }
  }
}

void Process::kill() {
  // An elevated child may refuse; waiting for it would then never end.
  if (TerminateProcess(child_->process.get(), 1) != FALSE) {
    WaitForSingleObject(child_->process.get(), INFINITE);
  }
}

// A console's event reaches only the processes that share a console with the sender, and a child
// has a console of its own.
OsResult<> Process::ask_to_stop(StopRequest /*request*/) {
  return fail(OsError{ERROR_NOT_SUPPORTED});
}

OsResult<> Process::write_input(std::string_view bytes) {
  return write_all(child_->input.get(), bytes);
}

void Process::close_input() { child_->input.reset(); }
int64_t Process::id() const { return GetProcessId(child_->process.get()); }

std::vector<std::string> own_arguments() {
  int count = 0;
  wchar_t** const words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) {
    arguments.push_back(from_wide(words[i]));
  }
  LocalFree(words);
  return arguments;
}

void prepare_process() { SetDllDirectoryW(L""); }

}  // namespace murel
