/*
 * Carries out the file operations of NativeFiles with POSIX and Linux calls. Reading, writing and
 * locking start with open_file, whose Descriptor serves the calls that follow; copying, creating
 * folders, listing and resolving paths go through std::filesystem, whose error codes are turned
 * into IoError.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>

#include "platform/descriptor_posix.h"
#include "platform/native_files.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

struct LockedFile final : FileLock {
  explicit LockedFile(Descriptor held) : file(std::move(held)) {}

  // flock ties the lock to the open file, so the lock lasts while this descriptor stays open.
  Descriptor file;
};

IoResult<Descriptor> open_file(const Path& path, int flags) {
  // O_CLOEXEC keeps a program started from this process from inheriting the descriptor, and a lock
  // with it. The mode counts only when O_CREAT makes the file.
  Descriptor file(uninterrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC, S_IRUSR | S_IWUSR); }));
  TRY(checked(file.number()));
  return file;
}

IoResult<> outcome(std::error_code error) {
  if (error) return fail(IoError::from_os_code(error.value()));
  return {};
}

}  // namespace

IoResult<std::string> NativeFiles::read(const Path& path, std::size_t max_bytes) {
  const Descriptor file = TRY(open_file(path, O_RDONLY));
  std::string content;
  std::array<char, 16384> buffer;
  // Once the limit is reached the next round asks for zero bytes, and the count of 0 ends the loop
  // as the end of the file does. With a limit of 20,000 a long file may be read as 16,384, 3,616
  // and 0 bytes; the rest is left out without an error.
  while (const std::size_t count = TRY(file.read(buffer.data(), std::min(buffer.size(), max_bytes - content.size())))) {
    content.append(buffer.data(), count);
  }
  return content;
}

IoResult<> NativeFiles::write(const Path& path, std::string_view content) {
  return TRY(open_file(path, O_WRONLY | O_CREAT | O_TRUNC)).write_all(content);
}

IoResult<> NativeFiles::append(const Path& path, std::string_view content) {
  return TRY(open_file(path, O_WRONLY | O_CREAT | O_APPEND)).write_all(content);
}

IoResult<> NativeFiles::create_flushed(const Path& path, std::string_view content) {
  const Descriptor file = TRY(open_file(path, O_WRONLY | O_CREAT | O_EXCL));
  TRY(file.write_all(content));
  TRY(checked(::fsync(file.number())));
  // The new name is stored in the folder, which the file's own fsync need not cover; without this
  // second one a crash could lose the entry.
  const Descriptor folder = TRY(open_file(path.parent_path(), O_RDONLY | O_DIRECTORY));
  return checked(::fsync(folder.number()));
}

IoResult<> NativeFiles::rename(const Path& from, const Path& to, Overwrite overwrite) {
  // With RENAME_NOREPLACE the kernel checks and moves in one step, so no other process can create
  // the target in between.
  const unsigned flags = overwrite == Overwrite::refuse ? RENAME_NOREPLACE : 0;
  return checked(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags));
}

IoResult<> NativeFiles::copy(const Path& from, const Path& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  return outcome(error);
}

IoResult<> NativeFiles::remove(const Path& path) { return checked(::unlink(path.c_str())); }

IoResult<> NativeFiles::create_directories(const Path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  return outcome(error);
}

Result<std::vector<DirectoryEntry>, ListError> NativeFiles::list_entries(const Path& folder) {
  std::vector<DirectoryEntry> entries;
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  if (error) return fail(ListError{ListStep::folder, IoError::from_os_code(error.value())});
  for (; entry != end(entry); entry.increment(error)) {
    if (error) break;
    // An entry that went away meanwhile counts as "other".
    std::error_code ignored;
    // Links are tested first: the other two tests follow them and would take a link to a folder
    // for a directory.
    const FileKind kind = entry->is_symlink(ignored)        ? FileKind::link
                          : entry->is_directory(ignored)    ? FileKind::directory
                          : entry->is_regular_file(ignored) ? FileKind::file
                                                            : FileKind::other;
    entries.push_back({entry->path().filename().string(), kind});
  }
  // A failed increment makes the iterator equal to the end, so only the error tells a broken
  // listing from a finished one.
  if (error) return fail(ListError{ListStep::entry, IoError::from_os_code(error.value())});
  return entries;
}

IoResult<FileStatus> NativeFiles::status(const Path& path) {
  struct stat facts{};
  TRY(checked(::stat(path.c_str(), &facts)));
  const FileKind other = S_ISDIR(facts.st_mode) ? FileKind::directory : FileKind::other;
  // 5 s and 250,000,000 ns give 5,250 ms.
  return FileStatus{.kind = S_ISREG(facts.st_mode) ? FileKind::file : other,
                    .size = static_cast<std::uint64_t>(facts.st_size),
                    .modified_unix_ms = facts.st_mtim.tv_sec * 1000 + facts.st_mtim.tv_nsec / 1'000'000};
}

IoResult<Path> NativeFiles::canonical(const Path& path) {
  std::error_code error;
  Path resolved = fs::canonical(path, error);
  TRY(outcome(error));
  return resolved;
}

IoResult<std::unique_ptr<FileLock>> NativeFiles::lock(const Path& path) {
  Descriptor file = TRY(open_file(path, O_RDWR | O_CREAT));
  // LOCK_NB fails at once with EWOULDBLOCK instead of waiting, also when the holder is this same
  // process through another open.
  TRY(checked(::flock(file.number(), LOCK_EX | LOCK_NB)));
  return std::make_unique<LockedFile>(std::move(file));
}

}  // namespace quorvane
