#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <array>
#include <csignal>

#include "platform/descriptor_posix.h"
#include "platform/process.h"

namespace quorvane {
namespace {

// The child's descriptors 0 to 4; the last two are a browser's debugging pipe.
constexpr int inherited_count = 5;

struct Pipe {
  Descriptor reading;
  Descriptor writing;
};

// Moves a descriptor above the inherited ones, so that putting one of those in place never overwrites another.
IoResult<Descriptor> raised(const Descriptor& low) {
  Descriptor high(::fcntl(low.number(), F_DUPFD_CLOEXEC, inherited_count));
  TRY(checked(high.number()));
  return high;
}

IoResult<Pipe> open_pipe() {
  std::array<int, 2> ends{};
  TRY(checked(::pipe2(ends.data(), O_CLOEXEC)));
  const Pipe low{Descriptor(ends[0]), Descriptor(ends[1])};
  Descriptor reading = TRY(raised(low.reading));
  Descriptor writing = TRY(raised(low.writing));
  return Pipe{std::move(reading), std::move(writing)};
}

std::vector<std::string> environment_of(const ProcessOptions& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  for (const auto& [name, value] : options.environment) {
    std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(name + "="); });
    entries.push_back(name + "=" + value);
  }
  return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Everything the child needs, prepared beforehand: between fork and exec it may not allocate.
struct Launch {
  const ProcessOptions& options;
  std::vector<int> descriptors;
  std::vector<char*> arguments;
  std::vector<char*> environment;
  pid_t parent;
  // Receives the error number when the program cannot be run; closes by itself when it can.
  int failure_pipe;
};

[[noreturn]] void become_child(const Launch& launch) {
  // A group of its own, so that one signal reaches all it starts and none meant for this process reaches it.
  ::setsid();
  if (launch.options.lifetime == ProcessLifetime::ends_with_parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != launch.parent) ::_exit(1);
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  std::signal(SIGPIPE, SIG_DFL);

  int next = 0;
  for (const int descriptor : launch.descriptors) ::dup2(descriptor, next++);
  ::close_range(static_cast<unsigned>(next), ~0U, CLOSE_RANGE_CLOEXEC);

  const Path& folder = launch.options.working_directory;
  if (folder.empty() || ::chdir(folder.c_str()) == 0) {
    ::execve(launch.options.program.c_str(), launch.arguments.data(), launch.environment.data());
  }
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(launch.failure_pipe, &error, sizeof error);
  ::_exit(1);
}

IoResult<pid_t> fork_and_run(const ProcessOptions& options, std::vector<int> descriptors) {
  std::vector<std::string> arguments = options.arguments;
  arguments.insert(arguments.begin(), options.program.string());
  std::vector<std::string> environment = environment_of(options);
  Pipe failure = TRY(open_pipe());
  const Launch launch{options,    std::move(descriptors),  pointers_to(arguments), pointers_to(environment),
                      ::getpid(), failure.writing.number()};

  const pid_t child = ::fork();
  TRY(checked(child));
  if (child == 0) become_child(launch);

  failure.writing = Descriptor();
  int error = 0;
  if (failure.reading.read(reinterpret_cast<char*>(&error), sizeof error).value_or(0) == 0) return child;
  uninterrupted([&] { return ::waitpid(child, nullptr, 0); });
  return fail(IoError::from_os_code(error));
}

// The child is reaped only when this object goes, so its id cannot pass to another process while it may be killed.
class PosixProcess final : public Process {
 public:
  PosixProcess(pid_t child, Descriptor input, Descriptor output, Descriptor error_output)
      : id_(child),
        handle_(static_cast<int>(::syscall(SYS_pidfd_open, child, 0))),
        input_(std::move(input)),
        output_(std::move(output)),
        error_output_(std::move(error_output)) {}

  ~PosixProcess() override { ::waitpid(id_, nullptr, WNOHANG); }

  ProcessId id() const override { return static_cast<ProcessId>(id_); }

  std::string read(ProcessOutput stream) override {
    std::array<char, 65536> buffer;
    const Descriptor& source = stream == ProcessOutput::output ? output_ : error_output_;
    return {buffer.data(), source.read(buffer.data(), buffer.size()).value_or(0)};
  }

  IoResult<> write(std::string_view bytes) override { return input_.write_all(bytes); }

  void close_input() override { input_ = Descriptor(); }

  IoResult<std::optional<ExitCode>> wait(std::optional<Duration> limit) override {
    if (limit) {
      pollfd ended{.fd = handle_.number(), .events = POLLIN};
      TRY(checked(uninterrupted([&] { return ::poll(&ended, 1, static_cast<int>(std::max(whole_ms(*limit), 0L))); })));
    }
    siginfo_t end{};
    const int flags = WEXITED | WNOWAIT | (limit ? WNOHANG : 0);
    TRY(checked(uninterrupted([&] { return ::waitid(P_PID, id(), &end, flags); })));
    if (end.si_pid == 0) return std::nullopt;
    return (end.si_code == CLD_EXITED ? 0 : signal_exit_base) + static_cast<ExitCode>(end.si_status);
  }

  IoResult<> kill() override { return checked(::kill(-id_, SIGKILL)); }

 private:
  pid_t id_;
  Descriptor handle_;
  Descriptor input_;
  Descriptor output_;
  Descriptor error_output_;
};

}  // namespace

IoResult<std::unique_ptr<Process>> Process::start(const ProcessOptions& options) {
  // Writing to a child that has gone must be an error, not the end of this process.
  std::signal(SIGPIPE, SIG_IGN);

  const Descriptor null_device = TRY(raised(Descriptor(::open("/dev/null", O_RDWR | O_CLOEXEC))));
  Pipe input = TRY(open_pipe());
  Pipe output = TRY(open_pipe());
  Pipe errors = TRY(open_pipe());

  const int null = null_device.number();
  std::vector descriptors = {null, null, null};
  if (options.pipes == ProcessPipes::standard_streams) {
    descriptors = {input.reading.number(), output.writing.number(), errors.writing.number()};
  } else if (options.pipes == ProcessPipes::browser_pipe) {
    descriptors = {null, null, errors.writing.number(), input.reading.number(), output.writing.number()};
  }

  const pid_t child = TRY(fork_and_run(options, std::move(descriptors)));
  return std::make_unique<PosixProcess>(child, std::move(input.writing), std::move(output.reading),
                                        std::move(errors.reading));
}

}  // namespace quorvane
