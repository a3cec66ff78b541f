#pragma once

#include "platform/files.h"

namespace quorvane {

// The real disk, defined once per system.
class NativeFiles final : public Files {
 public:
  IoResult<std::string> read(const Path& path, std::size_t max_bytes) override;
  IoResult<> write(const Path& path, std::string_view content) override;
  IoResult<> append(const Path& path, std::string_view content) override;
  IoResult<> create_flushed(const Path& path, std::string_view content) override;
  IoResult<> rename(const Path& from, const Path& to, Overwrite overwrite) override;
  IoResult<> copy(const Path& from, const Path& to) override;
  IoResult<> remove(const Path& path) override;
  IoResult<> create_directories(const Path& path) override;
  Result<std::vector<DirectoryEntry>, ListError> list_entries(const Path& folder) override;
  IoResult<FileStatus> status(const Path& path) override;
  IoResult<Path> canonical(const Path& path) override;
  IoResult<std::unique_ptr<FileLock>> lock(const Path& path) override;
};

#ifdef _WIN32
// What a listing tells of an entry with these attributes and, for a reparse point, this tag.
FileKind listed_kind(unsigned long attributes, unsigned long reparse_tag);
#endif

}  // namespace quorvane
