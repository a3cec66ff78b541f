#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_error.h"
#include "platform/process.h"
#include "reports/host_exit_report.h"

namespace quorvane {

// What is known of a connection host that has ended, or that never started.
struct ExitEvidence {
  std::optional<IoError> start_error;
  std::optional<ExitCode> exit_code;
  // The tail of its error output.
  std::string error_output;
  // A file of the connection host that the audit found missing.
  std::optional<std::string> missing_file;
  // Whether it answered any request.
  bool answered = false;
  // Whether this process holds the single-instance lock. When it does not, another copy of the application may run
  // a connection host on the same data folder.
  bool single_instance_held = true;
};

// The kind of the end, by the rules of exit_rules.h: a missing file, then the start error, then what the error output
// says, then the exit code; a host that another copy of the application may hold back, and that ended without an
// answer and without a crash, counts as already running.
HostExitKind classify_host_exit(const ExitEvidence& evidence);

// Whether a failed start may pass if tried again soon.
bool is_passing_start_error(const IoError& error);

// As Windows writes it: "0xC0000005".
std::string exit_code_hex(ExitCode code);
std::int32_t signed_exit_code(ExitCode code);

// The first line and the last lines of the connection host's error output, in bounded memory.
class ErrorOutput {
 public:
  void push(std::string_view bytes);

  // The first non-empty line, trimmed.
  std::string first_line() const;
  // The last `count` non-empty lines, trimmed, oldest first.
  std::vector<std::string> last_lines(std::size_t count) const;
  // The kept tail as text.
  std::string tail() const;

 private:
  std::string head_;
  std::string tail_;
  bool tail_cut_ = false;
};

}  // namespace quorvane
