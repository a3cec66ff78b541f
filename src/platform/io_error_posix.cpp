/*
 * Translates errno values into the category names of IoError by searching a fixed table, and keeps
 * the number beside the name.
 */
#include <cerrno>

#include "platform/io_error.h"

namespace quorvane {
namespace {

// Names that also exist in io_kind must match them letter for letter, since callers compare the
// text. Several codes may share a name, as EACCES and EPERM do.
constexpr std::pair<int, std::string_view> kinds[] = {
    {ENOENT, "NotFound"},
    {EACCES, "PermissionDenied"},
    {EPERM, "PermissionDenied"},
    {ECONNREFUSED, "ConnectionRefused"},
    {ECONNRESET, "ConnectionReset"},
    {EHOSTUNREACH, "HostUnreachable"},
    {ENETUNREACH, "NetworkUnreachable"},
    {ECONNABORTED, "ConnectionAborted"},
    {ENOTCONN, "NotConnected"},
    {EADDRINUSE, "AddrInUse"},
    {EADDRNOTAVAIL, "AddrNotAvailable"},
    {ENETDOWN, "NetworkDown"},
    {EPIPE, "BrokenPipe"},
    {EEXIST, "AlreadyExists"},
    {EWOULDBLOCK, "WouldBlock"},
    {ENOTDIR, "NotADirectory"},
    {EISDIR, "IsADirectory"},
    {ENOTEMPTY, "DirectoryNotEmpty"},
    {EROFS, "ReadOnlyFilesystem"},
    {ELOOP, "FilesystemLoop"},
    {ESTALE, "StaleNetworkFileHandle"},
    {EINVAL, "InvalidInput"},
    {ETIMEDOUT, "TimedOut"},
    {ENOSPC, "StorageFull"},
    {ESPIPE, "NotSeekable"},
    {EDQUOT, "QuotaExceeded"},
    {EFBIG, "FileTooLarge"},
    {EBUSY, "ResourceBusy"},
    {ETXTBSY, "ExecutableFileBusy"},
    {EDEADLK, "Deadlock"},
    {EXDEV, "CrossesDevices"},
    {EMLINK, "TooManyLinks"},
    {ENAMETOOLONG, "InvalidFilename"},
    {E2BIG, "ArgumentListTooLong"},
    {EINTR, "Interrupted"},
    {ENOSYS, "Unsupported"},
    {ENOMEM, "OutOfMemory"},
    {EINPROGRESS, "InProgress"},
    {EMFILE, "TooManyOpenFiles"},
    {ENFILE, "TooManyOpenFiles"},
};

}  // namespace

IoError IoError::from_os_code(int code) {
  for (const auto& [known, name] : kinds) {
    if (known == code) return {name, code};
  }
  // An unlisted code is still reported with its number: EIO, 5 on Linux, reads "Uncategorized (os
  // error 5)".
  return {io_kind::uncategorized, code};
}

// errno is only meaningful right after the failed call; another call in between may overwrite it.
IoError IoError::last() { return from_os_code(errno); }

}  // namespace quorvane
