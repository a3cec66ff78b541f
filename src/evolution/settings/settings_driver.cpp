/*
 * Works through the page's settings drawer until the rooms are set, as a loop of probe, choice,
 * press, pause and new probe. The choice depends only on the latest reading and the run's
 * counters, so the loop can pick up from whatever screen it finds. Video quality is dealt with
 * before the room toggles, and giving up on quality does not end the run. A changed document or
 * activity on the page does end it, and each ending is logged and published to the page. The
 * caller must hold the input lock and decides about further attempts.
 */
#include "evolution/settings/settings_driver.h"

#include <array>

#include "base/async.h"
#include "base/text.h"

namespace quorvane {
namespace {

constexpr std::uint32_t step_bound = 320;
constexpr std::uint32_t retry_bound = 3;
constexpr std::uint32_t quality_open_bound = 2;
constexpr std::uint32_t close_bound = 3;
// Tested between steps, so the last step and the closing of the drawer may go past it.
constexpr Duration run_bound = 65s;
constexpr Duration toggle_settle = 250ms;
constexpr Duration press_settle = 750ms;
// A known height below this is worked on: 360 is, 720 is not.
constexpr std::uint32_t quality_height_floor = 486;
constexpr std::string_view action_prefix = "settings_";
constexpr std::string_view quality_prefix = "settings_quality_";
// Step errors of a toggle after which the press certainly did not land, so it may be tried again.
constexpr std::array retried_toggle_errors = {"target_changed", "probe_unavailable", "hover_unavailable",
                                              "target_unavailable"};

namespace act = settings_action_name;

// The run's counters and flags.
struct Run {
  std::uint32_t steps = 0;
  // Tries in a row without progress; each step that gets somewhere sets it back to 0.
  std::uint32_t retries = 0;
  // Counts openings of the quality screen, not presses, so repeated presses for one opening use up
  // a single one.
  std::uint32_t quality_opens = 0;
  bool menu_opened_by_run = false;
  bool quality_from_taken = false;
  // A quality was pressed since the last opening, so the way now leads back to the settings
  // screen.
  bool picked = false;
  // Quality is finished with for this run, also when it could not be changed; the toggles go on
  // regardless.
  bool quality_done = false;
  // Going back has failed for good, so the drawer is closed instead.
  bool back_done = false;
  // An opening is counted but the quality screen has not shown yet; cleared as soon as another
  // screen is read.
  bool open_pending = false;
};

// An action to press, or the reason with which the run ends.
struct Decision {
  std::string_view action;
  std::string_view finish;
};

// An unread quality, or one that is not automatic and has no height, asks for no work.
bool needs_quality_work(const SettingsProbe& reading, const Run& run) {
  if (!reading.quality || run.quality_done) return false;
  return reading.quality->automatic || (reading.quality->height && *reading.quality->height < quality_height_floor);
}

Decision choose_on_settings(const SettingsProbe& reading, Run& run, SettingsRunStatus& status) {
  // Only the first reading is kept as the starting quality; later ones update status.quality
  // alone.
  if (!run.quality_from_taken) {
    status.quality_from = reading.quality;
    run.quality_from_taken = true;
  }
  status.quality = reading.quality;
  status.counts = SettingsCounts{reading.total, reading.enabled, reading.desired, reading.remaining, reading.unknown};
  if (needs_quality_work(reading, run)) {
    if (run.open_pending) return {.action = act::quality_open};
    // If the quality is still too low after two openings, the run notes "unchanged", unless a note
    // is there already, and goes on to the toggles.
    if (run.quality_opens >= quality_open_bound) {
      run.quality_done = true;
      if (status.quality_note.empty()) status.quality_note = "unchanged";
    } else {
      ++run.quality_opens;
      run.picked = false;
      run.open_pending = true;
      return {.action = act::quality_open};
    }
  }
  // At least one room must be desired, so an empty list does not pass as ready.
  if (reading.remaining == 0 && reading.unknown == 0 && reading.desired > 0) return {.finish = "ready"};
  if (reading.next) return {.action = act::toggle};
  // Rooms remain or are unknown, but the page offers none to toggle.
  return {.finish = "unsupported"};
}

// Chooses from the screen now shown. Closing is the way out of the quality screens when going back
// is not possible: the next choice is then the menu, from which the settings are opened again.
Decision choose(const SettingsProbe& reading, Run& run, SettingsRunStatus& status) {
  if (!reading.menu_open) return {.action = act::menu};
  if (reading.screen != "settings") run.open_pending = false;
  const bool going_back = run.picked && !run.quality_done && !run.back_done;
  if (reading.screen == "settings") return choose_on_settings(reading, run, status);
  if (reading.screen == "quality") {
    if (!run.picked && !run.quality_done) return {.action = act::quality_custom};
    return {.action = going_back ? act::back : act::close};
  }
  if (reading.screen == "custom") {
    // Without a best quality on offer there is nothing to pick, and the drawer is closed.
    if (!run.picked && !run.quality_done && reading.quality_best) return {.action = act::quality_pick};
    return {.action = going_back ? act::back : act::close};
  }
  if (reading.screen == "menu") return {.action = act::open};
  return {.finish = "unsupported"};
}

// Judges a press by what the page shows afterwards, not by the press's own result, and updates the
// run and status on success. The quality pick is the exception and counts when the press gave no
// error.
bool made_progress(std::string_view action, const SettingsProbe& before, const SettingsProbe& after,
                   const std::optional<std::string>& step_error, Run& run, SettingsRunStatus& status) {
  if (action == act::menu) return after.menu_open && (run.menu_opened_by_run = true);
  if (action == act::open) return after.settings_open;
  // The left side must stay first, so that changed grows only when fewer rooms remain, as from 5
  // to 4.
  if (action == act::toggle) return after.remaining < before.remaining && (++status.changed, true);
  if (action == act::close) return !after.menu_open;
  // Either screen will do, since leaving the custom screen may lead to the quality screen first.
  if (action == act::back) {
    return after.screen != before.screen && (after.screen == "settings" || after.screen == "quality");
  }
  if (action == act::quality_open) return after.screen == "quality";
  if (action == act::quality_custom) return after.screen == "custom";
  return !step_error && (run.picked = true);
}

std::string phase_of(SettingsRunKind kind, std::uint32_t attempt) {
  switch (kind) {
    case SettingsRunKind::ready: return "ready";
    case SettingsRunKind::interrupted: return "interrupted";
    case SettingsRunKind::stopped: return "stopped";
    // Attempts 1 and 2 are the ones the supervisor runs again, so only a later failure is called
    // final.
    case SettingsRunKind::failed: return attempt == 1 || attempt == 2 ? "retrying" : "failed";
  }
  return "failed";
}

std::string_view quality_step_of(std::string_view action) {
  // Cuts off the first 9 characters, the length of the prefix. Without the minimum, substr would
  // throw on a shorter action.
  return action.substr(std::min(action.size(), action_prefix.size()));
}

// The page's own drawer is left as the run found it, unless the run opened it.
Task<> close_opened_drawer(const SettingsPage& page, SettingsProbe& current, const SettingsProbe& saved,
                           const std::shared_ptr<bool>& alive, std::uint64_t generation) {
  for (std::uint32_t press = 0; press < close_bound; ++press) {
    // Once the page has changed or shows new activity, the drawer is left as it is. The press
    // result is ignored, because the new reading tells whether it closed.
    if (!*alive || !page.generation_current(generation) || current.revision != saved.revision ||
        current.activity != saved.activity) {
      co_return;
    }
    (void)co_await settings_action(page, current, act::close, generation);
    co_await sleep_for(page.loop, press_settle);
    Result<SettingsProbe> reading = co_await settings_probe(page);
    if (!reading || reading->revision != saved.revision || reading->activity != saved.activity) co_return;
    current = std::move(*reading);
    if (!current.menu_open) co_return;
  }
}

std::string number(std::uint64_t value) { return std::to_string(value); }

void log_end(const SettingsPage& page, const SettingsRunOutcome& outcome, const SettingsRunStatus& status,
             const SettingsProbe& current) {
  // All zero if the run never read the settings screen.
  const SettingsCounts counts = status.counts.value_or(SettingsCounts{});
  page.input.reports().write_log(
      "room_settings",
      {{"phase", outcome.phase},
       {"reason", outcome.reason},
       {"attempt", number(status.attempt)},
       {"elapsedMs",
        number(static_cast<std::uint64_t>(std::max<std::int64_t>(0, whole_ms(page.loop.since(status.started)))))},
       {"changed", number(status.changed)},
       {"total", number(counts.total)},
       {"enabled", number(counts.enabled)},
       {"desired", number(counts.desired)},
       {"remaining", number(counts.remaining)},
       {"unknown", number(counts.unknown)},
       {"menuClosed", current.menu_open ? "false" : "true"},
       {"qualityFrom", quality_text(status.quality_from)},
       {"quality", quality_text(status.quality)},
       {"qualityNote", status.quality_note},
       {"qualityStep", status.quality_step}});
}

void report_failed(const SettingsPage& page, const SettingsRunOutcome& outcome, const SettingsRunStatus& status,
                   const SettingsProbe& current) {
  const SettingsCounts counts = status.counts.value_or(SettingsCounts{});
  page.input.reports().queue_report(
      {{"kind", "room_settings_failed"},
       {"message", "방 설정 못 함: " + outcome.reason},
       {"count", 1},
       {"context",
        {{"reason", outcome.reason},
         {"attempt", status.attempt},
         {"elapsedMs", std::max<std::int64_t>(0, whole_ms(page.loop.since(status.started)))},
         {"total", counts.total},
         {"remaining", counts.remaining},
         {"unknown", counts.unknown},
         {"menuClosed", !current.menu_open},
         {"quality", quality_text(status.quality)},
         {"qualityNote", status.quality_note},
         {"qualityStep", status.quality_step}}}});
}

}  // namespace

std::string quality_text(const std::optional<Quality>& quality) {
  if (!quality) return "unread";
  if (quality->automatic) return "auto";
  return quality->height ? std::to_string(*quality->height) : "unread";
}

// A clock reading at or before the start gives 0 instead of a negative time.
Json settings_status_object(const SettingsRunStatus& status, std::string_view phase, std::string_view reason,
                            Instant now) {
  const SettingsCounts counts = status.counts.value_or(SettingsCounts{});
  return {{"phase", phase},
          {"reason", reason},
          {"attempt", status.attempt},
          {"elapsedMs", now > status.started ? whole_ms(now - status.started) : 0},
          {"changed", status.changed},
          {"total", counts.total},
          {"enabled", counts.enabled},
          {"desired", counts.desired},
          {"remaining", counts.remaining},
          {"unknown", counts.unknown},
          {"quality", quality_text(status.quality)}};
}

void publish_settings_status(const SettingsPage& page, const SettingsRunStatus& status, std::string_view phase,
                             std::string_view reason) {
  // The members in their fixed order, which a JSON object of the library would sort.
  const Json object = settings_status_object(status, phase, reason, page.loop.now());
  std::string text;
  for (const char* key : {"phase", "reason", "attempt", "elapsedMs", "changed", "total", "enabled", "desired",
                          "remaining", "unknown", "quality"}) {
    text += (text.empty() ? "{" : ",") + to_json_text(std::string_view(key)) + ":" + to_json_text(object.at(key));
  }
  page.window->evaluate("window.__quorvaneEvolutionSettingsStatus=" + text + "};");
}

Task<SettingsRunOutcome> drive_settings_menu(const SettingsPage& page, SettingsProbe probe, Duration wait,
                                             std::shared_ptr<bool> alive, std::uint64_t generation,
                                             std::uint32_t attempt) {
  SettingsRunStatus status{.started = page.loop.now(), .attempt = attempt};
  Run run;
  std::optional<SettingsRunKind> kind;
  // Stands for endings without a more exact cause: a failed probe or the step limit.
  std::string reason = "unavailable";
  // The baseline: every later reading must keep its revision and activity, or the run ends.
  const SettingsProbe saved = probe;
  SettingsProbe current = std::move(probe);
  const auto stopped = [&] { return !*alive || !page.generation_current(generation); };

  page.input.reports().write_log(
      "room_settings", {{"phase", "start"}, {"attempt", number(attempt)}, {"waitMs", number(whole_ms(wait))}});
  publish_settings_status(page, status, "preparing", "");

  while (run.steps < step_bound) {
    // A change of document is looked for before activity, so when both happen the run counts as
    // stopped.
    if (stopped() || current.revision != saved.revision || !current.available) {
      kind = SettingsRunKind::stopped;
      break;
    }
    if (current.activity != saved.activity) {
      kind = SettingsRunKind::interrupted;
      break;
    }
    if (page.loop.since(status.started) > run_bound) {
      reason = "timeout";
      break;
    }
    const Decision decision = choose(current, run, status);
    if (!decision.finish.empty()) {
      reason = decision.finish;
      break;
    }
    ++run.steps;
    const std::string_view action = decision.action;
    // Only a toggle names a target, the next room of the reading on which the choice was based.
    const Result<> pressed = co_await settings_action(page, current, action, generation,
                                                      action == act::toggle ? current.next : std::nullopt);
    const std::optional<std::string> step_error = pressed ? std::nullopt : std::optional(pressed.error());
    // The page needs time to react; a probe taken at once could still show the state before the
    // press and look like no progress.
    co_await sleep_for(page.loop, action == act::toggle ? toggle_settle : press_settle);

    Result<SettingsProbe> reading = co_await settings_probe(page);
    if (!reading) {
      page.input.reports().record_failure("room_settings", "probe_step", reading.error(), {{"action", action}});
      break;
    }
    if (stopped() || reading->revision != saved.revision) {
      kind = SettingsRunKind::stopped;
      break;
    }
    if (reading->activity != saved.activity) {
      kind = SettingsRunKind::interrupted;
      current = std::move(*reading);
      break;
    }
    // Compares both readings, so it must come before current is replaced.
    const bool progress = made_progress(action, current, *reading, step_error, run, status);
    if (action == act::back || action.starts_with(quality_prefix)) {
      status.quality_step = std::string(quality_step_of(action));
      if (step_error) status.quality_note = *step_error;
    }
    current = std::move(*reading);
    if (progress) {
      run.retries = 0;
      publish_settings_status(page, status, "preparing", "");
      continue;
    }
    // The press was accepted but no fewer rooms remain. It may still have landed, so it is not
    // repeated.
    if (action == act::toggle && !step_error) {
      reason = "no_change";
      break;
    }
    // The error is present here, because the branch above took the case without one. Errors not on
    // the list leave it open whether the press landed.
    if (action == act::toggle && std::ranges::find(retried_toggle_errors, *step_error) == retried_toggle_errors.end()) {
      reason = *step_error;
      break;
    }
    // A first press and three retries make four tries. Each retry reads the page again and chooses
    // afresh, so it may be a different action.
    if (run.retries < retry_bound) {
      ++run.retries;
      co_await sleep_for(page.loop, press_settle);
      Result<SettingsProbe> again = co_await settings_probe(page);
      if (!again) break;
      current = std::move(*again);
      continue;
    }
    // With its tries used up, going back is given up for the rest of the run and the next choice
    // on a quality screen is to close.
    if (action == act::back) {
      run.back_done = true;
      run.retries = 0;
      continue;
    }
    // A quality step that will not work costs the run only its quality change; the reason is kept
    // as a note.
    if (action.starts_with(quality_prefix) && !run.quality_done) {
      run.quality_done = true;
      status.quality_note = step_error.value_or("no_change");
      run.retries = 0;
      continue;
    }
    reason = step_error.value_or("no_change");
    break;
  }

  SettingsRunOutcome outcome;
  // A kind set in the loop marks an ending from outside and outranks the reason text.
  if (kind) {
    outcome.kind = *kind;
    outcome.reason = *kind == SettingsRunKind::interrupted ? "user_input" : "document_changed";
  } else if (reason == "ready") {
    outcome.kind = SettingsRunKind::ready;
  } else {
    outcome.kind = SettingsRunKind::failed;
    outcome.reason = reason;
  }
  outcome.phase = phase_of(outcome.kind, attempt);
  // Only a drawer that this run opened is closed, and not after a stop or an interruption, when
  // the page is new or in use.
  if ((outcome.kind == SettingsRunKind::ready || outcome.kind == SettingsRunKind::failed) && run.menu_opened_by_run &&
      current.menu_open) {
    co_await close_opened_drawer(page, current, saved, alive, generation);
  }
  // Comes after the closing, so that menuClosed tells the final state.
  log_end(page, outcome, status, current);
  publish_settings_status(page, status, outcome.phase, outcome.reason);
  // The phase, not the kind, decides: failures that will be retried are logged but not reported.
  if (outcome.phase == "failed") report_failed(page, outcome, status, current);
  co_return outcome;
}

}  // namespace quorvane
