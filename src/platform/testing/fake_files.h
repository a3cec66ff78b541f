#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "base/clock.h"
#include "platform/files.h"

namespace quorvane {

// A disk in memory that fails where the test says. As on a real one, a file needs its folder.
class FakeFiles final : public Files {
 public:
  // Files are stamped with the time of `clock`.
  explicit FakeFiles(const Clock& clock = system_clock()) : clock_(clock) {}

  IoResult<std::string> read(const Path& path, std::size_t max_bytes) override;
  IoResult<> write(const Path& path, std::string_view content) override;
  IoResult<> append(const Path& path, std::string_view content) override;
  // A failure leaves the first half of the content behind.
  IoResult<> create_flushed(const Path& path, std::string_view content) override;
  IoResult<> rename(const Path& from, const Path& to, Overwrite overwrite) override;
  IoResult<> copy(const Path& from, const Path& to) override;
  IoResult<> remove(const Path& path) override;
  IoResult<> create_directories(const Path& path) override;
  Result<std::vector<DirectoryEntry>, ListError> list_entries(const Path& folder) override;
  IoResult<FileStatus> status(const Path& path) override;
  IoResult<Path> canonical(const Path& path) override;
  IoResult<std::unique_ptr<FileLock>> lock(const Path& path) override;

  // The test's own access, which never fails. `put` makes the folders too.
  void put(const Path& path, std::string_view content);
  std::optional<std::string> content(const Path& path) const;
  std::vector<std::string> file_names(const Path& folder) const;

  // Asked before each operation, with the name of its method and its first path; a listing asks it again as
  // "list_entry" with the path of each entry it reads.
  std::function<std::optional<IoError>(std::string_view operation, const Path& path)> failure;

 private:
  struct Entry {
    FileKind kind = FileKind::file;
    std::string content;
    std::int64_t modified_unix_ms = 0;
  };

  IoResult<> allow(std::string_view operation, const Path& path) const;
  IoResult<Entry*> find(const Path& path);
  IoResult<> store(const Path& path, std::string content);
  void make_folders(const Path& path);

  const Clock& clock_;
  mutable std::recursive_mutex mutex_;
  std::map<Path, Entry> entries_;
  std::map<Path, std::weak_ptr<bool>> locks_;
};

}  // namespace quorvane
