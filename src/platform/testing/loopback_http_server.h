#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.h"

namespace quorvane {

struct ServedRequest {
  std::string method;
  std::string target;
  // Names in lower case.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::string header(std::string_view name) const;
};

struct ServedResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Held back before the answer.
  Duration delay{};
};

// A plain HTTP server on 127.0.0.1 for the tests of the program's client: one connection at a time, closed after each
// answer. Stops when destroyed.
class LoopbackHttpServer {
 public:
  using Handler = std::function<ServedResponse(const ServedRequest&)>;

  explicit LoopbackHttpServer(Handler handler);
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  ~LoopbackHttpServer();

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string origin() const;
  std::vector<ServedRequest> requests() const;

 private:
  void serve();
  // One request read through `receive`, which gives empty bytes at the end, and its answer written through `send`.
  void exchange(const std::function<std::string()>& receive, const std::function<void(std::string_view)>& send);

  Handler handler_;
  // A socket of the system: a descriptor on POSIX, a SOCKET on Windows.
  std::intptr_t listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;
  std::vector<ServedRequest> requests_;
  std::thread thread_;
};

}  // namespace quorvane
