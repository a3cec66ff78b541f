/*
 * Forwards live failures to record_failure by moving their fields, and turns I/O errors into
 * report values, with JSON null for a missing system code.
 */
#include "live/execution/failure.h"

namespace quorvane {

FailureSink failure_channel() {
  return [](LiveFailure failure) {
    record_failure(failure.flow, failure.stage, failure.reason, std::move(failure.fields));
  };
}

std::string io_reason(const IoError& error) { return io_error_detail(error).kind; }

Json os_code(const std::optional<IoError>& error) {
  if (!error || !error->os_code) return nullptr;
  return *error->os_code;
}

}  // namespace quorvane
