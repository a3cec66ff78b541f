#include "main/command_line.h"

#include "base/text.h"
#include "update/updates_folder.h"

namespace quorvane {
namespace {

// Decimal digits with an optional "+", as an unsigned 32-bit number.
std::optional<ProcessId> process_id(std::string_view text) {
  const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  if (!is_digits(digits, 10)) return std::nullopt;
  return parse_integer<ProcessId>(digits);
}

CommandLine keeper_mode(const std::vector<std::string>& arguments) {
  if (arguments.size() < 4) return RefusedMode{};
  const std::optional<ProcessId> application = process_id(arguments[1]);
  const Path executable = arguments[2];
  const Path data_dir = arguments[3];
  if (!application || !executable.is_absolute() || !data_dir.is_absolute()) return RefusedMode{};
  return KeeperMode{*application, executable, data_dir};
}

CommandLine update_mode(const std::vector<std::string>& arguments) {
  if (arguments.size() != 5) return RefusedMode{};
  const std::optional<ProcessId> application = process_id(arguments[1]);
  const UpdateRequest request{.executable = arguments[2],
                              .data_dir = arguments[3],
                              .installer = arguments[4],
                              .application = application.value_or(0)};
  const bool paths_absolute =
      request.executable.is_absolute() && request.data_dir.is_absolute() && request.installer.is_absolute();
  if (request.application == 0 || !paths_absolute) return RefusedMode{};
  const Path& installer = request.installer;
  if (!equals_ignoring_ascii_case(installer.extension().string(), ".exe") || !installer.has_parent_path()) {
    return RefusedMode{};
  }
  if (!is_updates_dir(installer.parent_path(), edition_of_data_dir(request.data_dir))) return RefusedMode{};
  return UpdateMode{request};
}

}  // namespace

CommandLine parse_command_line(std::vector<std::string> arguments) {
  if (!arguments.empty() && arguments.front() == keeper_flag) return keeper_mode(arguments);
  if (!arguments.empty() && arguments.front() == update_flag) return update_mode(arguments);
  return ApplicationMode{std::move(arguments)};
}

}  // namespace quorvane
