#include "live/execution/failure.h"

#include "base/text.h"

namespace quorvane {

FailureSink failure_channel() {
  // The events are dropped here until the host-failure thread takes them, as they are before it starts.
  return [](LiveFailure) {};
}

std::string io_reason(const IoError& error) {
  const std::string lowered = to_ascii_lower(error.kind);
  return lowered.empty() ? "-" : lowered.substr(0, 24);
}

Json os_code(const std::optional<IoError>& error) {
  if (!error || !error->os_code) return nullptr;
  return *error->os_code;
}

}  // namespace quorvane
