#include "platform/process_win32.h"

#include <array>
#include <cstring>
#include <cwctype>

#include "platform/wide_text_win32.h"

namespace quorvane {
namespace {

// The C runtime's flags for a descriptor that it hands on to a child through its start-up information.
constexpr unsigned char descriptor_open = 0x01;
constexpr unsigned char descriptor_pipe = 0x08;
constexpr unsigned char descriptor_device = 0x40;

struct Pipe {
  Handle reading;
  Handle writing;
};

IoResult<Pipe> open_pipe() {
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  if (!::CreatePipe(&reading, &writing, nullptr, 0)) return fail(IoError::last());
  return Pipe{Handle(reading), Handle(writing)};
}

// A copy that the child may inherit; the original stays private to this process.
IoResult<Handle> inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    return fail(IoError::last());
  }
  return Handle(copy);
}

IoResult<Handle> null_device() {
  SECURITY_ATTRIBUTES inherited{.nLength = sizeof(SECURITY_ATTRIBUTES), .bInheritHandle = TRUE};
  Handle device(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                              OPEN_EXISTING, 0, nullptr));
  if (!device) return fail(IoError::last());
  return device;
}

// One argument as the child's C runtime splits its command line again: backslashes count only before a quote.
void append_argument(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::wstring command_line_of(const ProcessOptions& options) {
  std::wstring line;
  append_argument(line, options.program.native());
  for (const std::string& argument : options.arguments) append_argument(line, widened(argument));
  return line;
}

bool same_name(std::wstring_view entry, std::wstring_view name) {
  if (entry.size() <= name.size() || entry[name.size()] != L'=') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::towupper(entry[i]) != std::towupper(name[i])) return false;
  }
  return true;
}

// This process's block with the options' variables set on top, each entry ended by a zero and the block by another.
std::wstring environment_of(const ProcessOptions& options) {
  std::vector<std::wstring> entries;
  if (wchar_t* const block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) entries.emplace_back(entry);
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : options.environment) {
    const std::wstring wide_name = widened(name);
    std::erase_if(entries, [&](const std::wstring& entry) { return same_name(entry, wide_name); });
    entries.push_back(wide_name + L"=" + widened(value));
  }
  // In the order of the names in upper case, as the system keeps its own block.
  const auto upper_name = [](const std::wstring& entry) {
    std::wstring name = entry.substr(0, entry.find(L'=', 1));
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name;
  };
  std::ranges::sort(entries, {}, upper_name);
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  block += L'\0';
  return block;
}

// The descriptor table of the child's C runtime: a count, a flag byte per descriptor, then a handle per descriptor.
std::vector<unsigned char> descriptor_table(const std::vector<HANDLE>& handles,
                                            const std::vector<unsigned char>& flags) {
  const int count = static_cast<int>(handles.size());
  std::vector<unsigned char> table(sizeof(int) + handles.size() * (1 + sizeof(HANDLE)));
  std::memcpy(table.data(), &count, sizeof count);
  std::memcpy(table.data() + sizeof count, flags.data(), flags.size());
  std::memcpy(table.data() + sizeof count + flags.size(), handles.data(), handles.size() * sizeof(HANDLE));
  return table;
}

class ProcThreadAttributes {
 public:
  static IoResult<ProcThreadAttributes> create(std::vector<HANDLE>& inherited) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    ProcThreadAttributes attributes(size);
    if (!::InitializeProcThreadAttributeList(attributes.list(), 1, 0, &size)) return fail(IoError::last());
    attributes.initialised_ = true;
    if (!::UpdateProcThreadAttribute(attributes.list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                     inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return fail(IoError::last());
    }
    return attributes;
  }

  ProcThreadAttributes(ProcThreadAttributes&& other) noexcept
      : storage_(std::move(other.storage_)), initialised_(std::exchange(other.initialised_, false)) {}
  ~ProcThreadAttributes() {
    if (initialised_) ::DeleteProcThreadAttributeList(list());
  }

  LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }

 private:
  explicit ProcThreadAttributes(SIZE_T size) : storage_(size) {}

  std::vector<unsigned char> storage_;
  bool initialised_ = false;
};

// A job of its own for each child, so that a kill reaches all it started. A child that ends with this process lies in a
// job that the system kills when its last handle, held only here, closes.
IoResult<Handle> new_job(ProcessLifetime lifetime) {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return fail(IoError::last());
  if (lifetime == ProcessLifetime::ends_with_parent) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      return fail(IoError::last());
    }
  }
  return job;
}

struct Started {
  Handle process;
  Handle thread;
  DWORD id = 0;
};

IoResult<Started> create_process(const ProcessOptions& options, std::vector<HANDLE> standard,
                                 std::vector<HANDLE> table_handles, std::vector<unsigned char> table_flags) {
  // Each handle once: the list may not repeat one.
  std::vector<HANDLE> inherited;
  for (const auto& handles : {standard, table_handles}) {
    for (const HANDLE handle : handles) {
      if (std::ranges::find(inherited, handle) == inherited.end()) inherited.push_back(handle);
    }
  }
  ProcThreadAttributes attributes = TRY(ProcThreadAttributes::create(inherited));
  std::vector<unsigned char> table = descriptor_table(table_handles, table_flags);

  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof start;
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.StartupInfo.hStdInput = standard[0];
  start.StartupInfo.hStdOutput = standard[1];
  start.StartupInfo.hStdError = standard[2];
  if (!table_handles.empty()) {
    start.StartupInfo.cbReserved2 = static_cast<WORD>(table.size());
    start.StartupInfo.lpReserved2 = table.data();
  }
  start.lpAttributeList = attributes.list();

  std::wstring line = command_line_of(options);
  std::wstring environment = environment_of(options);
  const Path& folder = options.working_directory;
  // A process group of its own, as on POSIX: no console break meant for this process reaches it.
  const DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP |
                      EXTENDED_STARTUPINFO_PRESENT;
  PROCESS_INFORMATION created{};
  const auto create = [&](DWORD extra) {
    return ::CreateProcessW(options.program.c_str(), line.data(), nullptr, nullptr, TRUE, flags | extra,
                            environment.data(), folder.empty() ? nullptr : folder.c_str(), &start.StartupInfo,
                            &created) != 0;
  };
  // A detached child leaves the job that may hold this process, where that job allows it.
  bool made = options.lifetime == ProcessLifetime::detached && create(CREATE_BREAKAWAY_FROM_JOB);
  if (!made) made = create(0);
  if (!made) return fail(IoError::last());
  return Started{Handle(created.hProcess), Handle(created.hThread), created.dwProcessId};
}

class WindowsProcess final : public Process {
 public:
  WindowsProcess(Started started, Handle job, ProcessLifetime lifetime, Handle input, Handle output,
                 Handle error_output)
      : id_(started.id),
        process_(std::move(started.process)),
        job_(std::move(job)),
        lifetime_(lifetime),
        input_(std::move(input)),
        output_(std::move(output)),
        error_output_(std::move(error_output)) {}

  // The last handle of a kill-on-close job would end the child with this object; it is kept open instead, so that the
  // child lives on to the end of this process, as the header promises.
  ~WindowsProcess() override {
    if (lifetime_ == ProcessLifetime::ends_with_parent && job_ &&
        ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      (void)job_.release();
    }
  }

  ProcessId id() const override { return id_; }

  std::string read(ProcessOutput stream) override {
    std::array<char, 65536> buffer;
    const Handle& source = stream == ProcessOutput::output ? output_ : error_output_;
    DWORD count = 0;
    if (!source || !::ReadFile(source.get(), buffer.data(), buffer.size(), &count, nullptr)) return {};
    return {buffer.data(), count};
  }

  IoResult<> write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD written = 0;
      const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20U));
      if (!input_ || !::WriteFile(input_.get(), bytes.data(), size, &written, nullptr)) return fail(IoError::last());
      bytes.remove_prefix(written);
    }
    return {};
  }

  void close_input() override { input_ = Handle(); }

  IoResult<std::optional<ExitCode>> wait(std::optional<Duration> limit) override {
    const DWORD timeout_ms = limit ? static_cast<DWORD>(std::max<std::int64_t>(whole_ms(*limit), 0)) : INFINITE;
    const DWORD waited = ::WaitForSingleObject(process_.get(), timeout_ms);
    if (waited == WAIT_TIMEOUT) return std::nullopt;
    if (waited != WAIT_OBJECT_0) return fail(IoError::last());
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code)) return fail(IoError::last());
    return static_cast<ExitCode>(code);
  }

  IoResult<> kill() override {
    constexpr UINT killed_code = 1;
    if (job_ && ::TerminateJobObject(job_.get(), killed_code)) return {};
    if (::TerminateProcess(process_.get(), killed_code)) return {};
    // A child that has ended already cannot be terminated, which is no failure.
    if (::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return {};
    return fail(IoError::last());
  }

 private:
  ProcessId id_;
  Handle process_;
  Handle job_;
  ProcessLifetime lifetime_;
  Handle input_;
  Handle output_;
  Handle error_output_;
};

}  // namespace

std::unique_ptr<Process> adopt_process(HANDLE process, DWORD id) {
  return std::make_unique<WindowsProcess>(Started{Handle(process), Handle(), id}, Handle(), ProcessLifetime::detached,
                                          Handle(), Handle(), Handle());
}

IoResult<std::unique_ptr<Process>> Process::start(const ProcessOptions& options) {
  const Handle null = TRY(null_device());
  Pipe input = TRY(open_pipe());
  Pipe output = TRY(open_pipe());
  Pipe errors = TRY(open_pipe());
  const Handle child_input = TRY(inheritable(input.reading.get()));
  const Handle child_output = TRY(inheritable(output.writing.get()));
  const Handle child_errors = TRY(inheritable(errors.writing.get()));

  std::vector<HANDLE> standard = {null.get(), null.get(), null.get()};
  std::vector<HANDLE> table_handles;
  std::vector<unsigned char> table_flags;
  if (options.pipes == ProcessPipes::standard_streams) {
    standard = {child_input.get(), child_output.get(), child_errors.get()};
  } else if (options.pipes == ProcessPipes::browser_pipe) {
    standard = {null.get(), null.get(), child_errors.get()};
    // The browser takes its debugging pipe from the C runtime's descriptors 3 and 4.
    table_handles = {null.get(), null.get(), child_errors.get(), child_input.get(), child_output.get()};
    const unsigned char device = descriptor_open | descriptor_device;
    const unsigned char pipe = descriptor_open | descriptor_pipe;
    table_flags = {device, device, pipe, pipe, pipe};
  }

  Handle job = TRY(new_job(options.lifetime));
  Started started = TRY(create_process(options, standard, table_handles, table_flags));
  // Suspended until it lies in its job, so that nothing it starts escapes the job.
  if (!::AssignProcessToJobObject(job.get(), started.process.get())) job = Handle();
  if (::ResumeThread(started.thread.get()) == static_cast<DWORD>(-1)) {
    const IoError error = IoError::last();
    ::TerminateProcess(started.process.get(), 1);
    return fail(error);
  }
  return std::make_unique<WindowsProcess>(std::move(started), std::move(job), options.lifetime,
                                          std::move(input.writing), std::move(output.reading),
                                          std::move(errors.reading));
}

}  // namespace quorvane
