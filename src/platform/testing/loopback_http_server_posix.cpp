#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "base/text.h"
#include "platform/testing/loopback_http_server.h"

namespace quorvane {
namespace {

std::optional<ServedRequest> read_request(int connection) {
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
    const ssize_t count = ::recv(connection, buffer.data(), buffer.size(), 0);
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

void write_all(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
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
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  if (listener_ == -1 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0) {
    throw std::runtime_error("no loopback socket");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

std::string LoopbackHttpServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<ServedRequest> LoopbackHttpServer::requests() const {
  const std::scoped_lock lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::serve() {
  while (!stopping_) {
    pollfd waiting{.fd = static_cast<int>(listener_), .events = POLLIN};
    if (::poll(&waiting, 1, 100) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection == -1) continue;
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
    ::close(connection);
  }
}

}  // namespace quorvane
