#include "platform/exit_note.h"

#include "base/text.h"

namespace quorvane {

Path exit_note_path(const Path& data_dir, ProcessId process) {
  return data_dir / "keeper" / ("exit-" + std::to_string(process));
}

std::optional<ExitCode> take_exit_note(Files& files, const Path& data_dir, ProcessId process) {
  const Path path = exit_note_path(data_dir, process);
  const auto text = files.read(path, 32);
  if (!text) return std::nullopt;
  (void)files.remove(path);
  return parse_integer<ExitCode>(trim(*text));
}

}  // namespace quorvane
