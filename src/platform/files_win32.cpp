#include <array>

#include "platform/native_files.h"
#include "platform/wide_text_win32.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

struct LockedFile final : FileLock {
  explicit LockedFile(Handle held) : file(std::move(held)) {}

  Handle file;
};

IoResult<Handle> open_file(const Path& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  Handle file(::CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr));
  if (!file) return fail(IoError::last());
  return file;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

IoResult<> write_all(const Handle& file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30U));
    if (!::WriteFile(file.get(), bytes.data(), size, &written, nullptr)) return fail(IoError::last());
    bytes.remove_prefix(written);
  }
  return {};
}

// The standard library answers with the system's codes, or with errno values where it goes through the C runtime.
IoResult<> outcome(std::error_code error) {
  if (!error) return {};
  if (error.category() == std::generic_category()) {
    const std::pair<int, DWORD> errno_codes[] = {{ENOENT, ERROR_FILE_NOT_FOUND},   {EACCES, ERROR_ACCESS_DENIED},
                                                 {EEXIST, ERROR_ALREADY_EXISTS},   {ENOTDIR, ERROR_DIRECTORY},
                                                 {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {ENOSPC, ERROR_DISK_FULL}};
    for (const auto& [known, code] : errno_codes) {
      if (error.value() == known) return fail(IoError::from_os_code(static_cast<int>(code)));
    }
    return fail(IoError{io_kind::uncategorized, error.value()});
  }
  return fail(IoError::from_os_code(error.value()));
}

// 100-nanosecond steps since 1601.
std::int64_t unix_ms(FILETIME time) {
  const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32U) | time.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10'000) - 11'644'473'600'000;
}

}  // namespace

FileKind listed_kind(unsigned long attributes, unsigned long reparse_tag) {
  // Only a reparse point that stands for another name, a symbolic link or a junction, is a link. Any other (a file the
  // system keeps deduplicated or in the cloud) holds its own content and is what its other attributes say.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag)) return FileKind::link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::directory;
  return FileKind::file;
}

IoResult<std::string> NativeFiles::read(const Path& path, std::size_t max_bytes) {
  const Handle file = TRY(open_file(path, GENERIC_READ, share_all, OPEN_EXISTING));
  std::string content;
  std::array<char, 16384> buffer;
  while (content.size() < max_bytes) {
    DWORD count = 0;
    const auto wanted = static_cast<DWORD>(std::min(buffer.size(), max_bytes - content.size()));
    if (!::ReadFile(file.get(), buffer.data(), wanted, &count, nullptr)) return fail(IoError::last());
    if (count == 0) break;
    content.append(buffer.data(), count);
  }
  return content;
}

IoResult<> NativeFiles::write(const Path& path, std::string_view content) {
  return write_all(TRY(open_file(path, GENERIC_WRITE, share_all, CREATE_ALWAYS)), content);
}

IoResult<> NativeFiles::append(const Path& path, std::string_view content) {
  // Append access alone makes each write land at the end, also beside other processes.
  return write_all(TRY(open_file(path, FILE_APPEND_DATA, share_all, OPEN_ALWAYS)), content);
}

IoResult<> NativeFiles::create_flushed(const Path& path, std::string_view content) {
  const Handle file = TRY(open_file(path, GENERIC_WRITE, share_all, CREATE_NEW));
  TRY(write_all(file, content));
  // The folder entry is part of the file system's journal, which this flush commits with the file.
  if (!::FlushFileBuffers(file.get())) return fail(IoError::last());
  return {};
}

IoResult<> NativeFiles::rename(const Path& from, const Path& to, Overwrite overwrite) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (overwrite == Overwrite::replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!::MoveFileExW(from.c_str(), to.c_str(), flags)) return fail(IoError::last());
  return {};
}

IoResult<> NativeFiles::copy(const Path& from, const Path& to) {
  if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) return fail(IoError::last());
  return {};
}

IoResult<> NativeFiles::remove(const Path& path) {
  if (!::DeleteFileW(path.c_str())) return fail(IoError::last());
  return {};
}

IoResult<> NativeFiles::create_directories(const Path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  return outcome(error);
}

Result<std::vector<DirectoryEntry>, ListError> NativeFiles::list_entries(const Path& folder) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return fail(ListError{ListStep::folder, IoError::last()});
  std::vector<DirectoryEntry> entries;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // The tag of a reparse point is in `dwReserved0`.
    entries.push_back({narrowed_name(name), listed_kind(found.dwFileAttributes, found.dwReserved0)});
  } while (::FindNextFileW(search, &found));
  const DWORD ended = ::GetLastError();
  ::FindClose(search);
  if (ended != ERROR_NO_MORE_FILES) {
    return fail(ListError{ListStep::entry, IoError::from_os_code(static_cast<int>(ended))});
  }
  return entries;
}

IoResult<FileStatus> NativeFiles::status(const Path& path) {
  // Opening the file follows links, as the status of POSIX does.
  const Handle file = TRY(open_file(path, FILE_READ_ATTRIBUTES, share_all, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  BY_HANDLE_FILE_INFORMATION facts{};
  if (!::GetFileInformationByHandle(file.get(), &facts)) return fail(IoError::last());
  const bool directory = (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return FileStatus{.kind = directory ? FileKind::directory : FileKind::file,
                    .size = (std::uint64_t{facts.nFileSizeHigh} << 32U) | facts.nFileSizeLow,
                    .modified_unix_ms = unix_ms(facts.ftLastWriteTime)};
}

IoResult<Path> NativeFiles::canonical(const Path& path) {
  std::error_code error;
  Path resolved = fs::canonical(path, error);
  TRY(outcome(error));
  return resolved;
}

IoResult<std::unique_ptr<FileLock>> NativeFiles::lock(const Path& path) {
  // Opened without sharing, the file itself is the lock, in this process as in any other.
  Handle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
      return fail(IoError{io_kind::would_block, static_cast<int>(error)});
    }
    return fail(IoError::from_os_code(static_cast<int>(error)));
  }
  return std::make_unique<LockedFile>(std::move(file));
}

}  // namespace quorvane
