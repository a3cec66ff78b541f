#include <windows.h>

#include "platform/user.h"
#include "platform/wide_text_win32.h"

namespace quorvane {

// The LocalSystem account: an elevated administrator still runs a browser's sandbox.
bool is_superuser() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const Handle owned(token);
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  if (!::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) return false;
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer);
  return ::IsWellKnownSid(user->User.Sid, WinLocalSystemSid) != 0;
}

}  // namespace quorvane
