#pragma once

#include <array>
#include <string_view>

#include "platform/process.h"
#include "reports/host_exit_report.h"

// What tells the kinds of a connection host's end apart. Exit codes are as Windows gives them; an end by signal on
// Linux lies among the crashes.
namespace quorvane::exit_rules {

struct CodeRule {
  ExitCode first;
  ExitCode last;
  HostExitKind kind;
};

// The first match wins; the last entry is the whole range of fatal system statuses.
inline constexpr std::array code_rules = {
    // The system refused the program a file or a folder.
    CodeRule{0xC000'0022, 0xC000'0022, HostExitKind::blocked},
    // A library, one of its entry points or its image could not be loaded, or its start failed.
    CodeRule{0xC000'0135, 0xC000'0135, HostExitKind::runtime_broken},
    CodeRule{0xC000'0139, 0xC000'0139, HostExitKind::runtime_broken},
    CodeRule{0xC000'007B, 0xC000'007B, HostExitKind::runtime_broken},
    CodeRule{0xC000'0142, 0xC000'0142, HostExitKind::runtime_broken},
    // The runtime's launcher could not find or start the runtime that the program needs.
    CodeRule{0x8000'8081, 0x8000'80A5, HostExitKind::runtime_broken},
    CodeRule{0xC000'0000, 0xCFFF'FFFF, HostExitKind::crashed},
};

struct PhraseRule {
  // Lower case; found anywhere in the lower-cased tail of the error output.
  std::string_view phrase;
  HostExitKind kind;
};

// Looked at before the exit code, because they say why; the first match wins.
inline constexpr std::array phrase_rules = {
    PhraseRule{"smart app control", HostExitKind::app_control},
    PhraseRule{"application control policy", HostExitKind::app_control},
    PhraseRule{"blocked by group policy", HostExitKind::app_control},
    // Parts of the system's own runtime that only an update of the system brings.
    PhraseRule{"api-ms-win-", HostExitKind::windows_update},
    PhraseRule{"ucrtbase.dll", HostExitKind::windows_update},
    // A folder that the connection host needs is closed to it, as controlled folder access does.
    PhraseRule{"access to the path", HostExitKind::blocked},
    PhraseRule{"access is denied", HostExitKind::blocked},
    PhraseRule{"permission denied", HostExitKind::blocked},
    PhraseRule{"unauthorizedaccess", HostExitKind::blocked},
    // Another connection host holds the lock of the data folder.
    PhraseRule{"already running", HostExitKind::already_running},
    PhraseRule{".client-lock", HostExitKind::already_running},
};

// Start failures of Windows that its policies cause: disabled by policy, blocked by the code integrity policy, and a
// file that the malware scanner holds or removed. No error number of Linux comes near them.
inline constexpr std::array<int, 4> app_control_start_errors = {1260, 4551, 225, 226};

// Start failures that pass: a file still held by its writer or a scanner, or an interrupted call.
inline constexpr std::array<std::string_view, 4> passing_start_errors = {"WouldBlock", "ResourceBusy",
                                                                         "ExecutableFileBusy", "Interrupted"};

}  // namespace quorvane::exit_rules
