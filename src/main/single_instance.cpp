#include "main/single_instance.h"

#include <mutex>

#include "base/text.h"
#include "main/config.h"
#include "platform/activation.h"
#include "platform/threads.h"
#include "reports/failure.h"
#include "reports/host_log.h"

namespace quorvane {
namespace {

struct HeldHandles {
  std::mutex mutex;
  std::unique_ptr<FileLock> lock;
  std::shared_ptr<ActivationListener> listener;
};

HeldHandles& held() {
  // Never destroyed: the listener thread may still use it while the process exits.
  static auto* const handles = new HeldHandles;
  return *handles;
}

std::mutex failure_mutex;
std::optional<InstanceCallFailure> remembered_failure;

void remember_api_failure(std::string_view call, const IoError& error) {
  const std::scoped_lock guard(failure_mutex);
  remembered_failure = InstanceCallFailure{call, static_cast<std::uint32_t>(error.os_code.value_or(0))};
}

std::string namespace_suffix(std::string_view space) {
  std::string suffix;
  for (const char32_t c : decode_utf8(to_ascii_lower(space))) {
    const bool kept = is_ascii_lower(c) || is_ascii_digit(c) || c == '_' || c == '-';
    suffix += kept ? static_cast<char>(c) : '.';
  }
  return suffix;
}

void single_instance_listener(const std::shared_ptr<ActivationListener>& listener,
                              const std::function<void()>& activate, const std::shared_ptr<ReportState>& reports) {
  while (true) {
    const IoResult<> waited = listener->wait();
    if (!waited) {
      record_failure("instance", "listen", "wait_ended", {{"waited", waited.error().os_code.value_or(-1)}});
      return;
    }
    write_host_log(*reports, "activate", {});
    activate();
  }
}

}  // namespace

InstanceNames instance_names(const std::optional<std::string>& state_namespace) {
  InstanceNames names{"Quorvane.Desktop.SingleInstance", "Quorvane.Desktop.Activate"};
  const std::string_view space = state_namespace ? trim(*state_namespace) : std::string_view();
  if (space.empty() || equals_ignoring_ascii_case(space, default_state_namespace)) return names;
  const std::string suffix = "." + namespace_suffix(space);
  names.lock += suffix;
  names.activation += suffix;
  return names;
}

InstanceRole check_single_instance(Files& files, const Path& folder, const InstanceNames& names) {
  const Path activation = folder / names.activation;
  IoResult<std::unique_ptr<FileLock>> lock = take_instance_lock(files, folder, names.lock);
  if (!lock && lock.error().kind == io_kind::would_block) {
    // Another instance runs; whether it hears the signal or not, this start ends.
    if (const IoResult<> signalled = signal_activation(activation); !signalled) {
      remember_api_failure("create_event", signalled.error());
    }
    return InstanceRole::another_runs;
  }
  if (!lock) remember_api_failure("create_mutex", lock.error());

  IoResult<std::unique_ptr<ActivationListener>> listener = ActivationListener::create(activation);
  if (!listener) remember_api_failure("create_event", listener.error());

  HeldHandles& handles = held();
  const std::scoped_lock guard(handles.mutex);
  if (lock) handles.lock = std::move(*lock);
  if (listener) handles.listener = std::move(*listener);
  return InstanceRole::first;
}

std::optional<InstanceCallFailure> take_instance_call_failure() {
  const std::scoped_lock guard(failure_mutex);
  return std::exchange(remembered_failure, std::nullopt);
}

bool single_instance_handle() {
  HeldHandles& handles = held();
  const std::scoped_lock guard(handles.mutex);
  return handles.lock != nullptr;
}

void release_single_instance() {
  std::unique_ptr<FileLock> released;
  HeldHandles& handles = held();
  const std::scoped_lock guard(handles.mutex);
  released = std::move(handles.lock);
}

void spawn_single_instance_thread(std::function<void()> activate, std::shared_ptr<ReportState> reports) {
  std::shared_ptr<ActivationListener> listener;
  {
    HeldHandles& handles = held();
    const std::scoped_lock guard(handles.mutex);
    listener = handles.listener;
  }
  if (!listener) return;
  // A thread that the system refuses leaves the instance without activation.
  (void)start_thread("single-instance", [listener, activate = std::move(activate), reports = std::move(reports)] {
    single_instance_listener(listener, activate, reports);
  });
}

}  // namespace quorvane
