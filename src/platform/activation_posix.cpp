#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>
#include <cstring>

#include "platform/activation.h"
#include "platform/descriptor_posix.h"

namespace quorvane {
namespace {

IoResult<sockaddr_un> socket_address(const Path& path) {
  sockaddr_un address{.sun_family = AF_UNIX};
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return fail(IoError::from_os_code(ENAMETOOLONG));
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

IoResult<Descriptor> new_socket() {
  Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  TRY(checked(socket.number()));
  return socket;
}

class SocketListener final : public ActivationListener {
 public:
  explicit SocketListener(Descriptor socket) : socket_(std::move(socket)) {}

  IoResult<> wait() override {
    const Descriptor caller(uninterrupted([&] { return ::accept4(socket_.number(), nullptr, nullptr, SOCK_CLOEXEC); }));
    return checked(caller.number());
  }

 private:
  Descriptor socket_;
};

}  // namespace

Path instance_names_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') return runtime;
  return std::filesystem::temp_directory_path() / ("quorvane-" + std::to_string(::getuid()));
}

IoResult<std::unique_ptr<FileLock>> take_instance_lock(Files& files, const Path& folder, const std::string& name) {
  // A folder that cannot be made shows as the failed lock.
  (void)files.create_directories(folder);
  return files.lock(folder / (name + ".lock"));
}

IoResult<std::unique_ptr<ActivationListener>> ActivationListener::create(const Path& path) {
  const sockaddr_un address = TRY(socket_address(path));
  Descriptor socket = TRY(new_socket());
  if (::unlink(path.c_str()) == -1 && errno != ENOENT) return fail(IoError::last());
  const auto* generic = reinterpret_cast<const sockaddr*>(&address);
  TRY(checked(::bind(socket.number(), generic, sizeof address)));
  ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
  TRY(checked(::listen(socket.number(), 8)));
  return std::make_unique<SocketListener>(std::move(socket));
}

IoResult<> signal_activation(const Path& path) {
  const sockaddr_un address = TRY(socket_address(path));
  const Descriptor socket = TRY(new_socket());
  const auto* generic = reinterpret_cast<const sockaddr*>(&address);
  return checked(uninterrupted([&] { return ::connect(socket.number(), generic, sizeof address); }));
}

}  // namespace quorvane
