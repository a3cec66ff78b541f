/*
 * Finds programs by testing candidate paths on disk: a named program in the folders of PATH, in
 * order, and the browser below three install roots before PATH. The first path that exists and is
 * no directory wins.
 */
#include "base/text.h"
#include "platform/environment.h"
#include "platform/program_search.h"
#include "platform/wide_text_win32.h"

namespace quorvane {
namespace {

bool is_program_file(const Path& candidate) {
  const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// A name without an extension is looked up as a program, ".exe".
std::optional<Path> find_program(std::string_view name) {
  // "msedge" becomes "msedge.exe", while "tool.cmd" stays as it is.
  const std::string file = Path(std::string(name)).has_extension() ? std::string(name) : std::string(name) + ".exe";
  const std::string search = environment_variable("PATH").value_or("");
  for (std::string_view folder : split(search, ';')) {
    folder = trim(folder);
    // A folder may stand in quotes, which are no part of its name. The size check keeps a lone
    // quote from counting as both ends, where size minus 2 would wrap around.
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
      folder = folder.substr(1, folder.size() - 2);
    if (folder.empty()) continue;
    const Path candidate = Path(std::string(folder)) / file;
    if (is_program_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<Path> find_system_browser() {
  const Path below = Path(L"Microsoft") / L"Edge" / L"Application" / L"msedge.exe";
  for (const char* folder : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
    const std::optional<std::string> root = environment_variable(folder);
    if (root && !root->empty() && is_program_file(Path(*root) / below)) return Path(*root) / below;
  }
  return find_program("msedge");
}

}  // namespace quorvane
