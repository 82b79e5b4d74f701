#include "pal/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "base/scope_exit.h"
#include "base/text.h"
#include "base/thread.h"
#include "linux/descriptor.h"

namespace murel {
namespace {

// How often to look for the exit on a kernel without process descriptors.
constexpr Duration kExitPollInterval = 40ms;

struct Pipe {
  Descriptor reading;
  Descriptor writing;
};

OsResult<> open_pipe(Pipe& pipe) {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) {
    return fail(OsError::last());
  }
  pipe = {Descriptor(ends[0]), Descriptor(ends[1])};
  return {};
}

std::vector<std::string> environment_for(const ProcessOptions& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!options.environment.contains(std::string(split(*entry, '=').front()))) {
      entries.emplace_back(*entry);
    }
  }
  for (const auto& [name, value] : options.environment) {
    if (value) {
      entries.push_back(name + '=' + *value);
    }
  }
  return entries;
}

std::vector<char*> null_terminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// `streams` become the child's input, output and error; a negative one is /dev/null.
OsResult<pid_t> start(const ProcessOptions& options, const std::array<int, 3>& streams) {
  std::vector<std::string> arguments = options.arguments;
  arguments.insert(arguments.begin(), options.program.native());
  for (const std::string& argument : arguments) {
    if (argument.find('\0') != std::string::npos) {
      return fail(OsError{EINVAL});
    }
  }
  std::vector<std::string> environment = environment_for(options);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  const ScopeExit release([&] {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  });
  for (int target = 0; const int stream : streams) {
    if (stream >= 0) {
      posix_spawn_file_actions_adddup2(&actions, stream, target++);
    } else {
      posix_spawn_file_actions_addopen(&actions, target++, "/dev/null", O_RDWR, 0);
    }
  }
  // Not every library opens its descriptors close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  sigset_t restored;
  sigemptyset(&restored);
  sigaddset(&restored, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &restored);
  // The signals with which a stop is asked for are blocked in this process, and would be in the
  // child too.
  sigset_t unblocked;
  sigemptyset(&unblocked);
  posix_spawnattr_setsigmask(&attributes, &unblocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t id = 0;
  const int error =
      posix_spawnp(&id, options.program.c_str(), &actions, &attributes,
                   null_terminated(arguments).data(), null_terminated(environment).data());
  if (error != 0) {
    return fail(OsError{error});
  }
  return id;
}

// Takes what one pipe holds now. One read empties it: the buffer is as large as a pipe's.
void drain(Descriptor& pipe, Process::Stream stream, const Process::OutputHandler& on_output) {
  pollfd state{pipe.get(), POLLIN, 0};
  if (poll(&state, 1, 0) <= 0) {
    return;
  }
  std::array<char, 65'536> buffer;
  const ssize_t count = TEMP_FAILURE_RETRY(read(pipe.get(), buffer.data(), buffer.size()));
  if (count <= 0) {
    pipe.reset();
  } else if (on_output) {
    on_output(stream, {buffer.data(), static_cast<size_t>(count)});
  }
}

}  // namespace

struct Process::Child {
  explicit Child(pid_t started)
      : id(started), exit_signal(static_cast<int>(syscall(SYS_pidfd_open, started, 0))) {}
  ~Child() { ignore_error(reap(WNOHANG), "a child that still runs is not waited for"); }

  OsResult<> reap(int options) {
    int status = 0;
    const pid_t found =
        exit_code ? 0 : static_cast<pid_t>(TEMP_FAILURE_RETRY(waitpid(id, &status, options)));
    if (found < 0) {
      return fail(OsError::last());
    }
    if (found > 0) {
      exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return {};
  }

  pid_t id;
  Descriptor exit_signal;
  Descriptor input;
  Descriptor output;
  Descriptor error;
  std::optional<int> exit_code;
};

Process::Process(std::unique_ptr<Child> child) : child_(std::move(child)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;
Process::~Process() = default;

OsResult<Process> Process::spawn(const ProcessOptions& options) {
  Pipe input;
  Pipe output;
  Pipe error;
  if (options.pipe_input) {
    MUREL_TRY(open_pipe(input));
  }
  MUREL_TRY(open_pipe(output));
  MUREL_TRY(open_pipe(error));
  const OsResult<pid_t> id =
      start(options, {input.reading.get(), output.writing.get(), error.writing.get()});
  MUREL_TRY(id);
  auto child = std::make_unique<Child>(*id);
  child->input = std::move(input.writing);
  child->output = std::move(output.reading);
  child->error = std::move(error.reading);
  return Process(std::move(child));
}

OsResult<Process> Process::launch(const Path& program, const std::vector<std::string>& arguments,
                                  Launch /*how*/) {
  const OsResult<pid_t> id = start({.program = program, .arguments = arguments}, {-1, -1, -1});
  MUREL_TRY(id);
  return Process(std::make_unique<Child>(*id));
}

OsResult<std::optional<int>> Process::wait(Instant deadline, const OutputHandler& on_output) {
  Child& child = *child_;
  for (;;) {
    // In this order: whatever an ended child wrote is in the pipes by now.
    MUREL_TRY(child.reap(WNOHANG));
    drain(child.output, Stream::output, on_output);
    drain(child.error, Stream::error, on_output);
    if (child.exit_code || steady_now() >= deadline || this_thread::stop_requested()) {
      return child.exit_code;
    }
    std::array<pollfd, 3> watched{{{child.output.get(), POLLIN, 0},
                                   {child.error.get(), POLLIN, 0},
                                   {child.exit_signal.get(), POLLIN, 0}}};
    wait_for_descriptors(watched, child.exit_signal
                                      ? deadline
                                      : std::min(deadline, deadline_after(kExitPollInterval)));
  }
}

void Process::kill() {
  if (!child_->exit_code) {
    ::kill(child_->id, SIGKILL);
    ignore_error(child_->reap(0), "after SIGKILL only a child reaped already is not reaped");
  }
}

OsResult<> Process::ask_to_stop(StopRequest request) {
  if (::kill(child_->id, request == StopRequest::interrupt ? SIGINT : SIGTERM) != 0) {
    return fail(OsError::last());
  }
  return {};
}

OsResult<> Process::write_input(std::string_view bytes) {
  return write_all(child_->input.get(), bytes);
}

void Process::close_input() { child_->input.reset(); }
int64_t Process::id() const { return child_->id; }

std::vector<std::string> own_arguments() {
  const std::string line = read_file("/proc/self/cmdline").value_or("");
  const std::vector<std::string_view> pieces = split(line, '\0');
  if (pieces.size() < 2) {
    return {};
  }
  return {pieces.begin() + 1, pieces.end() - 1};
}

void prepare_process() { (void)std::signal(SIGPIPE, SIG_IGN); }

}  // namespace murel
