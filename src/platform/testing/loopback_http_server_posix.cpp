/*
 * Runs the server on POSIX sockets: the constructor opens the listener and starts a thread, which
 * accepts connections one by one and hands each to `exchange`. The destructor sets the stop flag,
 * wakes the thread, joins it and only then closes the listener, so the thread never uses a closed
 * descriptor.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/testing/loopback_http_server.h"

namespace quorvane {
namespace {

std::string receive(int connection) {
  std::array<char, 8192> buffer;
  const ssize_t count = ::recv(connection, buffer.data(), buffer.size(), 0);
  // The end of the stream and an error both come back empty, which ends the reading of the
  // request.
  return count > 0 ? std::string(buffer.data(), static_cast<std::size_t>(count)) : std::string();
}

void write_all(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a client that has gone away an error here; otherwise SIGPIPE could end
    // the test process.
    const ssize_t count = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count <= 0) return;
    // send may take only part of the bytes, so the rest goes round again.
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  if (listener_ == -1 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0) {
    throw std::runtime_error("no loopback socket");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  // Port 0 in the bind let the system choose a free one, which getsockname has just read back.
  port_ = ntohs(address.sin_port);
  // Started last, since `serve` uses the listener at once.
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

void LoopbackHttpServer::serve() {
  while (!stopping_) {
    pollfd waiting{.fd = static_cast<int>(listener_), .events = POLLIN};
    // The timeout of 100 ms brings the loop back to the stop flag even when no client comes.
    if (::poll(&waiting, 1, 100) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection == -1) continue;
    exchange([connection] { return receive(connection); },
             [connection](std::string_view bytes) { write_all(connection, bytes); });
    ::close(connection);
  }
}

}  // namespace quorvane
