/*
 * Describes the connection host's program and the folder around it in short text lines. The
 * program is looked at first, then its folder is listed, sorted by name and cut to the line limit.
 * A look that fails becomes a line of text, so the caller gets an answer either way.
 */
#include "bridge/file_audit.h"

#include <fmt/format.h>

#include <algorithm>

namespace quorvane {
namespace {

constexpr std::size_t max_lines = 12;

std::string described(const std::string& name, const IoResult<FileStatus>& status) {
  if (!status) return fmt::format("{} unreadable: {}", name, status.error().text());
  switch (status->kind) {
    case FileKind::file: return fmt::format("{} {} bytes", name, status->size);
    case FileKind::directory: return name + " folder";
    default: return name + " other";
  }
}

}  // namespace

FileAudit audit_host_files(Files& files, const Path& program) {
  FileAudit audit;
  const std::string name = program.filename().string();
  const IoResult<FileStatus> status = files.status(program);
  const bool absent = !status && status.error().kind == io_kind::not_found;
  audit.lines.push_back(absent ? name + " missing" : described(name, status));
  // A program that cannot even be looked at is left to fail its start, which tells why.
  if (absent || (status && status->kind != FileKind::file)) audit.missing_file = program.string();

  const Path folder = program.parent_path();
  auto entries = files.list(folder);
  if (!entries) {
    audit.lines.push_back(fmt::format("folder unreadable: {}", entries.error().text()));
    return audit;
  }
  std::ranges::sort(*entries, {}, &DirectoryEntry::name);
  // The program already has the first line; when it is missing, this erases nothing.
  std::erase_if(*entries, [&](const DirectoryEntry& entry) { return entry.name == name; });
  for (std::size_t index = 0; index < entries->size(); ++index) {
    // The last line is kept for the count, unless a single entry is left, which then takes that
    // line itself. With 21 entries, ten get lines of their own, and at index 10 the last line says
    // "and 11 more".
    if (audit.lines.size() == max_lines - 1 && entries->size() - index > 1) {
      audit.lines.push_back(fmt::format("and {} more", entries->size() - index));
      break;
    }
    const DirectoryEntry& entry = (*entries)[index];
    audit.lines.push_back(described(entry.name, files.status(folder / entry.name)));
  }
  return audit;
}

}  // namespace quorvane
