#include "platform/exit_note.h"

#include "base/text.h"
#include "platform/exit_note_folder.h"

namespace quorvane {

Path exit_note_path(const Path& data_dir, ProcessId process) {
  return data_dir / "keeper" / ("exit-" + std::to_string(process));
}

void remove_ended_notes(const Path& folder, const std::function<bool(ProcessId)>& has_ended) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("exit-")) continue;
    const std::optional<ProcessId> process = parse_integer<ProcessId>(std::string_view(name).substr(5));
    if (process && *process > 0 && has_ended(*process)) std::filesystem::remove(entry.path(), error);
  }
}

std::optional<ExitCode> take_exit_note(Files& files, const Path& data_dir, ProcessId process) {
  const Path path = exit_note_path(data_dir, process);
  const auto text = files.read(path, 32);
  if (!text) return std::nullopt;
  (void)files.remove(path);
  return parse_integer<ExitCode>(trim(*text));
}

}  // namespace quorvane
