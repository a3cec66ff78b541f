#include <windows.h>

#include "platform/io_error.h"

namespace quorvane {
namespace {

constexpr std::pair<DWORD, std::string_view> kinds[] = {
    {ERROR_FILE_NOT_FOUND, "NotFound"},
    {ERROR_PATH_NOT_FOUND, "NotFound"},
    {ERROR_INVALID_DRIVE, "NotFound"},
    {ERROR_BAD_NETPATH, "NotFound"},
    {ERROR_BAD_NET_NAME, "NotFound"},
    {ERROR_MOD_NOT_FOUND, "NotFound"},
    {ERROR_ACCESS_DENIED, "PermissionDenied"},
    {ERROR_PRIVILEGE_NOT_HELD, "PermissionDenied"},
    {ERROR_ALREADY_EXISTS, "AlreadyExists"},
    {ERROR_FILE_EXISTS, "AlreadyExists"},
    {ERROR_LOCK_VIOLATION, "WouldBlock"},
    {ERROR_BROKEN_PIPE, "BrokenPipe"},
    {ERROR_NO_DATA, "BrokenPipe"},
    {ERROR_DIRECTORY, "NotADirectory"},
    {ERROR_DIR_NOT_EMPTY, "DirectoryNotEmpty"},
    {ERROR_WRITE_PROTECT, "ReadOnlyFilesystem"},
    {ERROR_CANT_RESOLVE_FILENAME, "FilesystemLoop"},
    {ERROR_INVALID_PARAMETER, "InvalidInput"},
    {ERROR_INVALID_NAME, "InvalidFilename"},
    {ERROR_FILENAME_EXCED_RANGE, "InvalidFilename"},
    {ERROR_TIMEOUT, "TimedOut"},
    {WAIT_TIMEOUT, "TimedOut"},
    {ERROR_SEM_TIMEOUT, "TimedOut"},
    {ERROR_DISK_FULL, "StorageFull"},
    {ERROR_HANDLE_DISK_FULL, "StorageFull"},
    {ERROR_NEGATIVE_SEEK, "NotSeekable"},
    {ERROR_NOT_ENOUGH_QUOTA, "QuotaExceeded"},
    {ERROR_FILE_TOO_LARGE, "FileTooLarge"},
    {ERROR_BUSY, "ResourceBusy"},
    {ERROR_POSSIBLE_DEADLOCK, "Deadlock"},
    {ERROR_NOT_SAME_DEVICE, "CrossesDevices"},
    {ERROR_TOO_MANY_LINKS, "TooManyLinks"},
    {ERROR_CALL_NOT_IMPLEMENTED, "Unsupported"},
    {ERROR_NOT_SUPPORTED, "Unsupported"},
    {ERROR_NOT_ENOUGH_MEMORY, "OutOfMemory"},
    {ERROR_OUTOFMEMORY, "OutOfMemory"},
    {ERROR_TOO_MANY_OPEN_FILES, "TooManyOpenFiles"},
    {ERROR_OPERATION_ABORTED, "TimedOut"},
    {WSAEACCES, "PermissionDenied"},
    {WSAEADDRINUSE, "AddrInUse"},
    {WSAEADDRNOTAVAIL, "AddrNotAvailable"},
    {WSAECONNABORTED, "ConnectionAborted"},
    {WSAECONNREFUSED, "ConnectionRefused"},
    {WSAECONNRESET, "ConnectionReset"},
    {WSAEINVAL, "InvalidInput"},
    {WSAENOTCONN, "NotConnected"},
    {WSAEWOULDBLOCK, "WouldBlock"},
    {WSAETIMEDOUT, "TimedOut"},
    {WSAEHOSTUNREACH, "HostUnreachable"},
    {WSAENETDOWN, "NetworkDown"},
    {WSAENETUNREACH, "NetworkUnreachable"},
};

}  // namespace

IoError IoError::from_os_code(int code) {
  for (const auto& [known, name] : kinds) {
    if (known == static_cast<DWORD>(code)) return {name, code};
  }
  return {io_kind::uncategorized, code};
}

IoError IoError::last() { return from_os_code(static_cast<int>(::GetLastError())); }

}  // namespace quorvane
