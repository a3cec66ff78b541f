#include "update/keeper_copy.h"

#include "base/text.h"
#include "base/version.h"
#include "platform/process_watch.h"

namespace quorvane {
namespace {

std::string step_failure(std::string_view step, const IoError& error) {
  return std::string(step) + ":os" + std::to_string(error.os_code.value_or(0));
}

std::optional<std::int32_t> signed_code(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string_view digits = text.front() == '+' || text.front() == '-' ? text.substr(1) : text;
  if (digits.empty() || !is_digits(digits, digits.size())) return std::nullopt;
  return parse_integer<std::int32_t>(text);
}

}  // namespace

Result<KeeperCopy> prepare_keeper_copy(const Path& data_dir, Files& files) {
  auto executable = current_executable();
  if (!executable) return fail(step_failure("current_exe", executable.error()));
  const auto status = files.status(*executable);
  if (!status) return fail(step_failure("app_metadata", status.error()));
  const Path folder = data_dir / "keeper";
  if (auto made = files.create_directories(folder); !made) return fail(step_failure("keeper_dir", made.error()));

  const std::string name =
      "quorvane-keeper-" + std::string(app_version()) + "-" + std::to_string(status->size) + ".exe";
  const Path copy = folder / name;
  if (const auto existing = files.status(copy); existing && existing->size == status->size) {
    return KeeperCopy{*executable, copy};
  }
  const Path part = folder / (name + ".part");
  if (auto copied = files.copy(*executable, part); !copied) return fail(step_failure("copy", copied.error()));
  if (auto renamed = files.rename(part, copy, Overwrite::replace); !renamed) {
    return fail(step_failure("rename", renamed.error()));
  }
  return KeeperCopy{*executable, copy};
}

Result<std::unique_ptr<Process>> spawn_detached(const Path& program, std::vector<std::string> arguments,
                                                const Path& working_directory) {
  const ProcessOptions options{.program = program,
                               .arguments = std::move(arguments),
                               .working_directory = working_directory,
                               .pipes = ProcessPipes::none,
                               .lifetime = ProcessLifetime::detached};
  auto started = Process::start(options);
  // A second try: where a job holds this process, leaving it may be refused while staying in it is not.
  if (!started) started = Process::start(options);
  if (!started) return fail("os" + std::to_string(started.error().os_code.value_or(0)));
  return std::move(*started);
}

SplitFailure split_os_failure(std::string_view failure) {
  if (const std::size_t at = failure.find(":os"); at != std::string_view::npos) {
    return {std::string(failure.substr(0, at)), signed_code(failure.substr(at + 3))};
  }
  if (failure.starts_with("os")) return {"spawn", signed_code(failure.substr(2))};
  return {std::string(failure), std::nullopt};
}

}  // namespace quorvane
