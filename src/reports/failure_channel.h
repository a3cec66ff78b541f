#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "base/clock.h"
#include "reports/failure.h"

namespace quorvane {

inline constexpr std::size_t failure_channel_capacity = 512;

// The bounded channel between every thread that records a failure and the host-failure thread.
class FailureChannel {
 public:
  enum class Sent { delivered, full, closed };

  Sent try_send(FailureMessage message);
  // Nothing when the wait ended without a message.
  std::optional<FailureMessage> receive(Duration limit);
  // After this every send is dropped as closed.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<FailureMessage> messages_;
  bool closed_ = false;
};

// The process-wide sending end: filled once. Gives false when it was already filled.
bool install_failure_channel(std::shared_ptr<FailureChannel> channel);

}  // namespace quorvane
