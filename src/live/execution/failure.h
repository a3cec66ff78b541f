#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "platform/io_error.h"

namespace quorvane {

// A failure event of the live flows ("live_store", "live_context", "live_review"): a flow, a stage, a reason and at
// most eight fields, in the order given.
struct LiveFailure {
  std::string flow;
  std::string stage;
  std::string reason;
  std::vector<std::pair<std::string, Json>> fields;

  bool operator==(const LiveFailure&) const = default;
};

// Takes an event without waiting and never fails toward its caller.
using FailureSink = std::function<void(LiveFailure)>;

// The host-failure channel of the running program.
FailureSink failure_channel();

// The I/O error's kind as an event token: "notfound", "wouldblock".
std::string io_reason(const IoError& error);
// The operating system's error code, or null.
Json os_code(const std::optional<IoError>& error);

}  // namespace quorvane
