#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.h"

namespace quorvane {

// Converts from and to UTF-8 text on both systems. Only its lexical operations are used outside this folder.
using Path = std::filesystem::path;

enum class FileKind { file, directory, link, other };

struct FileStatus {
  FileKind kind = FileKind::file;
  std::uint64_t size = 0;
  std::int64_t modified_unix_ms = 0;
};

struct DirectoryEntry {
  std::string name;
  // Of the entry itself: a link is not followed.
  FileKind kind = FileKind::file;
};

enum class Overwrite { replace, refuse };

// Why a folder could not be listed: the folder itself, or one of its entries once the listing had begun.
enum class ListStep { folder, entry };
struct ListError {
  ListStep step = ListStep::folder;
  IoError error;
};

// Held until it is destroyed or the process ends; child processes never inherit it.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// The disk. Every call blocks, and may be made from any thread.
class Files {
 public:
  virtual ~Files() = default;

  // The first `max_bytes` of the file. Ask for one byte more than a limit to learn whether the file passes it.
  virtual IoResult<std::string> read(const Path& path, std::size_t max_bytes) = 0;
  // Creates or truncates the file, in place and without a flush.
  virtual IoResult<> write(const Path& path, std::string_view content) = 0;
  // One write at the end, so that the lines of several processes stay whole. Creates the file.
  virtual IoResult<> append(const Path& path, std::string_view content) = 0;
  // Fails with `already_exists` rather than touch an existing file. On success the file and its folder entry are on
  // the disk; on another failure an incomplete file may remain.
  virtual IoResult<> create_flushed(const Path& path, std::string_view content) = 0;

  // Atomic. With `Overwrite::refuse` an existing target fails with `already_exists`.
  virtual IoResult<> rename(const Path& from, const Path& to, Overwrite overwrite) = 0;
  // Replaces the target; a copy of a program can be run.
  virtual IoResult<> copy(const Path& from, const Path& to) = 0;
  virtual IoResult<> remove(const Path& path) = 0;

  virtual IoResult<> create_directories(const Path& path) = 0;
  // In no particular order.
  virtual Result<std::vector<DirectoryEntry>, ListError> list_entries(const Path& folder) = 0;
  // The same where it does not matter at which step the listing failed.
  IoResult<std::vector<DirectoryEntry>> list(const Path& folder) {
    auto entries = list_entries(folder);
    if (!entries) return fail(entries.error().error);
    return std::move(*entries);
  }
  // Follows links.
  virtual IoResult<FileStatus> status(const Path& path) = 0;
  virtual IoResult<Path> canonical(const Path& path) = 0;

  // Creates the file when missing. Never waits: fails with `would_block` while anybody else holds it, in this process
  // or another.
  virtual IoResult<std::unique_ptr<FileLock>> lock(const Path& path) = 0;
};

Files& system_files();

}  // namespace quorvane
