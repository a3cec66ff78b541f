#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/json.h"
#include "platform/io_error.h"
#include "reports/failure.h"

namespace quorvane {

// A failure event of the live flows ("live_store", "live_context", "live_review").
using LiveFailure = FailureEvent;

// Takes an event without waiting and never fails toward its caller.
using FailureSink = std::function<void(LiveFailure)>;

// The host-failure channel of the running program, where repeats are suppressed.
FailureSink failure_channel();

// The I/O error's kind as an event token: "notfound", "wouldblock".
std::string io_reason(const IoError& error);
// The operating system's error code, or null.
Json os_code(const std::optional<IoError>& error);

}  // namespace quorvane
