#include <winsock2.h>

#include <ws2tcpip.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "base/text.h"
#include "platform/testing/loopback_http_server.h"

namespace quorvane {
namespace {

std::optional<ServedRequest> read_request(SOCKET connection) {
  std::string received;
  std::array<char, 8192> buffer;
  std::size_t head_end = std::string::npos;
  std::size_t body_length = 0;
  while (true) {
    if (head_end == std::string::npos) {
      head_end = received.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const std::string lower = to_ascii_lower(received.substr(0, head_end));
        if (const std::size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
          body_length = std::stoul(lower.substr(at + 17));
        }
      }
    }
    if (head_end != std::string::npos && received.size() >= head_end + 4 + body_length) break;
    const int count = ::recv(connection, buffer.data(), static_cast<int>(buffer.size()), 0);
    if (count <= 0) return std::nullopt;
    received.append(buffer.data(), static_cast<std::size_t>(count));
  }
  ServedRequest request;
  const auto lines = split(std::string_view(received).substr(0, head_end), '\n');
  const auto words = split(trim(lines[0]), ' ');
  if (words.size() < 2) return std::nullopt;
  request.method = std::string(words[0]);
  request.target = std::string(words[1]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(to_ascii_lower(trim(lines[i].substr(0, colon))),
                                 std::string(trim(lines[i].substr(colon + 1))));
  }
  request.body = received.substr(head_end + 4, body_length);
  return request;
}

void write_all(SOCKET connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const int count = ::send(connection, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (count <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

}  // namespace

std::string ServedRequest::header(std::string_view name) const {
  const auto found = std::ranges::find(headers, to_ascii_lower(name), &std::pair<std::string, std::string>::first);
  return found == headers.end() ? "" : found->second;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  WSADATA version{};
  ::WSAStartup(MAKEWORD(2, 2), &version);
  const SOCKET listener = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  listener_ = static_cast<std::intptr_t>(listener);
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
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  thread_.join();
  ::closesocket(static_cast<SOCKET>(listener_));
}

std::string LoopbackHttpServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<ServedRequest> LoopbackHttpServer::requests() const {
  const std::scoped_lock lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::serve() {
  while (!stopping_) {
    WSAPOLLFD waiting{.fd = static_cast<SOCKET>(listener_), .events = POLLRDNORM, .revents = 0};
    if (::WSAPoll(&waiting, 1, 100) <= 0) continue;
    const SOCKET connection = ::accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
    if (connection == INVALID_SOCKET) continue;
    if (auto request = read_request(connection)) {
      {
        const std::scoped_lock lock(mutex_);
        requests_.push_back(*request);
      }
      const ServedResponse response = handler_(*request);
      std::this_thread::sleep_for(response.delay);
      std::string text = "HTTP/1.1 " + std::to_string(response.status) + " Answer\r\n";
      for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
      text += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
      write_all(connection, text + response.body);
    }
    ::closesocket(connection);
  }
}

}  // namespace quorvane
