#include <algorithm>
#include <cerrno>

#include "platform/console.h"

namespace quorvane {
namespace {

// The same steps as the script files, with every path an argument of the shell rather than part of its text.
constexpr std::string_view update_window_steps =
    "waited=0\n"
    "while [ ! -e \"$1\" ]; do\n"
    "  [ \"$waited\" -ge 691 ] && exit 0\n"
    "  waited=$((waited + 1))\n"
    "  sleep 1\n"
    "done\n"
    "sleep 3\n";

constexpr std::string_view apply_update_steps =
    "sleep 3\n"
    "\"$1\" /S\n"
    "echo $? > \"$2\"\n"
    "\"$3\" </dev/null >/dev/null 2>&1 &\n";

}  // namespace

Result<std::unique_ptr<Process>> run_cmd_script(const Path&, ConsoleScript kind, const std::vector<Path>& paths) {
  const std::size_t expected = kind == ConsoleScript::update_window ? 1 : 3;
  if (paths.size() != expected) return fail("os" + std::to_string(EINVAL));
  ProcessOptions options{.program = "/bin/sh", .lifetime = ProcessLifetime::detached};
  options.arguments = {
      "-c", std::string(kind == ConsoleScript::update_window ? update_window_steps : apply_update_steps), "sh"};
  for (const Path& path : paths) options.arguments.push_back(path.string());
  auto started = Process::start(options);
  if (!started) return fail("os" + std::to_string(started.error().os_code.value_or(0)));
  return std::move(*started);
}

IoResult<> run_relaunch_script(const Path&, const Path& application, Duration delay) {
  auto started = Process::start({.program = "/bin/sh",
                                 .arguments = {"-c", "sleep \"$1\"; exec \"$0\"", application.string(),
                                               std::to_string(std::max<std::int64_t>(whole_seconds(delay), 0))},
                                 .lifetime = ProcessLifetime::detached});
  if (!started) return fail(started.error());
  return {};
}

}  // namespace quorvane
