#include <windows.h>

#include "platform/os_version.h"

namespace quorvane {
namespace {

using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);

// The update revision, the fourth part of the version, lives only in the registry.
std::optional<DWORD> update_revision() {
  DWORD revision = 0;
  DWORD size = sizeof revision;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"UBR", RRF_RT_REG_DWORD,
                     nullptr, &revision, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return revision;
}

}  // namespace

std::string os_version_text() {
  // GetVersionEx answers what the manifest claims to support; the kernel's own call tells the truth.
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto call =
      ntdll != nullptr
          ? reinterpret_cast<RtlGetVersionCall>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
          : nullptr;
  OSVERSIONINFOW version{.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW)};
  if (call == nullptr || call(&version) != 0) return "Windows";
  std::string text = "Windows " + std::to_string(version.dwMajorVersion) + "." +
                     std::to_string(version.dwMinorVersion) + "." + std::to_string(version.dwBuildNumber);
  if (const auto revision = update_revision()) text += "." + std::to_string(*revision);
  return text;
}

}  // namespace quorvane
