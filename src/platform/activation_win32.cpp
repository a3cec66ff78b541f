#include "platform/activation.h"
#include "platform/wide_text_win32.h"

namespace quorvane {
namespace {

struct HeldMutex final : FileLock {
  explicit HeldMutex(Handle held) : mutex(std::move(held)) {}

  Handle mutex;
};

class EventListener final : public ActivationListener {
 public:
  explicit EventListener(Handle event) : event_(std::move(event)) {}

  IoResult<> wait() override {
    if (::WaitForSingleObject(event_.get(), INFINITE) != WAIT_OBJECT_0) return fail(IoError::last());
    return {};
  }

 private:
  Handle event_;
};

// "Local\Name": kernel object names take the backslash of their namespace only.
std::wstring object_name(const Path& path) { return path.native(); }

}  // namespace

Path instance_names_folder() { return Path(L"Local"); }

IoResult<std::unique_ptr<FileLock>> take_instance_lock(Files&, const Path& folder, const std::string& name) {
  Handle mutex(::CreateMutexW(nullptr, FALSE, object_name(folder / name).c_str()));
  if (!mutex) return fail(IoError::last());
  // The mutex is named rather than owned: whoever created it first holds the instance.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) return fail(IoError{io_kind::would_block, ERROR_ALREADY_EXISTS});
  return std::make_unique<HeldMutex>(std::move(mutex));
}

IoResult<std::unique_ptr<ActivationListener>> ActivationListener::create(const Path& path) {
  // Auto-reset: each signal wakes the listener once.
  Handle event(::CreateEventW(nullptr, FALSE, FALSE, object_name(path).c_str()));
  if (!event) return fail(IoError::last());
  return std::make_unique<EventListener>(std::move(event));
}

IoResult<> signal_activation(const Path& path) {
  // The running instance may then bring its window to the front, which the system allows only the foreground process:
  // allowed even when no event answers, since the user may bring it forward himself.
  ::AllowSetForegroundWindow(ASFW_ANY);
  const Handle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, object_name(path).c_str()));
  if (!event) return fail(IoError::last());
  if (!::SetEvent(event.get())) return fail(IoError::last());
  return {};
}

}  // namespace quorvane
