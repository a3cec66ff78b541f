#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "evolution/settings/settings_probe.h"

namespace quorvane {

// The five counts of a Settings screen reading.
struct SettingsCounts {
  std::uint64_t total = 0;
  std::uint64_t enabled = 0;
  std::uint64_t desired = 0;
  std::uint64_t remaining = 0;
  std::uint64_t unknown = 0;
};

// How one run of the settings-menu driver stands, as the page, the log and the report are told.
struct SettingsRunStatus {
  std::optional<SettingsCounts> counts;
  Instant started;
  std::string quality_note;
  std::string quality_step;
  std::uint64_t changed = 0;
  std::optional<Quality> quality_from;
  std::optional<Quality> quality;
  std::uint32_t attempt = 0;
};

enum class SettingsRunKind { ready, interrupted, stopped, failed };

struct SettingsRunOutcome {
  SettingsRunKind kind = SettingsRunKind::failed;
  std::string reason;
  // "ready", "interrupted", "stopped", "retrying" or "failed".
  std::string phase;
};

// "auto" when automatic, else the height, else "unread".
std::string quality_text(const std::optional<Quality>& quality);

// The page's status object: {phase, reason, attempt, elapsedMs, changed, the five counts, quality}.
Json settings_status_object(const SettingsRunStatus& status, std::string_view phase, std::string_view reason,
                            Instant now);
// Writes it into `window.__quorvaneEvolutionSettingsStatus` without waiting; failures are dropped.
void publish_settings_status(const SettingsPage& page, const SettingsRunStatus& status, std::string_view phase,
                             std::string_view reason);

// Brings the drawer's rows and the video quality into the wanted state in one bounded run of named presses, giving up
// when the page changes under it or the operator touches it. The caller holds the demo-input lock.
Task<SettingsRunOutcome> drive_settings_menu(const SettingsPage& page, SettingsProbe probe, Duration wait,
                                             std::shared_ptr<bool> alive, std::uint64_t generation,
                                             std::uint32_t attempt);

}  // namespace quorvane
