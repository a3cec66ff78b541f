#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace quorvane {

// Serves fixed pages over plain HTTP on the loopback, for tests that drive a real browser. Any path it does not know
// is a 404.
class PageServer {
 public:
  explicit PageServer(std::map<std::string, std::string> pages);
  PageServer(const PageServer&) = delete;
  ~PageServer();

  std::uint16_t port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvane
