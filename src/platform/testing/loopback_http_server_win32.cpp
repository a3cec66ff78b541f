/*
 * Runs the server on Winsock: the constructor starts the library, opens the listener and launches
 * a thread that polls, accepts and passes one connection at a time to `exchange`. The destructor
 * relies on the poll's timeout to end that thread, and closes the listener after joining it.
 */
#include <winsock2.h>

#include <ws2tcpip.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/testing/loopback_http_server.h"

namespace quorvane {
namespace {

std::string receive(SOCKET connection) {
  std::array<char, 8192> buffer;
  const int count = ::recv(connection, buffer.data(), static_cast<int>(buffer.size()), 0);
  // A count of 0 is the peer's orderly close and a negative one an error; both end the request as
  // empty bytes.
  return count > 0 ? std::string(buffer.data(), static_cast<std::size_t>(count)) : std::string();
}

void write_all(SOCKET connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const int count = ::send(connection, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (count <= 0) return;
    // Drops what was accepted, as one send may take less than it was given.
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  WSADATA version{};
  ::WSAStartup(MAKEWORD(2, 2), &version);
  // The flag keeps child processes from inheriting the listener, which would hold the port open
  // after the server is gone.
  const SOCKET listener = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  listener_ = static_cast<std::intptr_t>(listener);
  // Zeroed, so the port stays 0 and the system picks a free one, read back below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener == INVALID_SOCKET || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0) {
    throw std::runtime_error("no loopback socket");
  }
  int length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The thread uses the listener straight away, so it starts once the socket is listening.
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  // An idle thread sees the flag when its current poll of at most 100 ms ends; a running exchange
  // is finished first.
  thread_.join();
  ::closesocket(static_cast<SOCKET>(listener_));
}

void LoopbackHttpServer::serve() {
  while (!stopping_) {
    WSAPOLLFD waiting{.fd = static_cast<SOCKET>(listener_), .events = POLLRDNORM, .revents = 0};
    if (::WSAPoll(&waiting, 1, 100) <= 0) continue;
    const SOCKET connection = ::accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
    if (connection == INVALID_SOCKET) continue;
    exchange([connection] { return receive(connection); },
             [connection](std::string_view bytes) { write_all(connection, bytes); });
    ::closesocket(connection);
  }
}

}  // namespace quorvane
