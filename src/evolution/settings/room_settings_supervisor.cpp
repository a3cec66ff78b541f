/*
 * Runs the endless round of checks for one vendor window, a single coroutine in which each step is
 * awaited before the next, so a long sweep or drawer run also puts off the following round. Page
 * reads feed timers held in the class, and those timers belong to the demo-input generation or to
 * the pair of generation and drawer revision, so a new page starts them again. Sweeps and drawer
 * runs take the input lock only if it is free at once. After waits that a page change could
 * overtake, steps check the generation again before they touch the page.
 */
#include "evolution/settings/room_settings_supervisor.h"

#include "base/async.h"
#include "evolution/input/page_script.h"
#include "evolution/settings/room_sweep.h"
#include "evolution/settings/rooms_check.h"
#include "evolution/settings/settings_driver.h"
#include "evolution/upkeep/upkeep_alerts.h"
#include "live/vendor_hosts.h"
#include "live/vendor_records.h"
#include "webview/evaluation.h"

namespace quorvane {
namespace {

constexpr Duration round_interval = 2s;
constexpr Duration upkeep_read_interval = 30s;
constexpr Duration upkeep_log_interval = 300s;
constexpr Duration stuck_after = 360s;
constexpr Duration zero_balance_after = 60s;
// While the settings probe finds the drawer available, the room check comes after 90 s without a
// feed; otherwise the page gets 300 s.
constexpr Duration rooms_delay_available = 90s;
constexpr Duration rooms_delay = 300s;
constexpr Duration sweep_done_after = 600s;
constexpr Duration sweep_skipped_after = 30s;
constexpr Duration sweep_retry_after = 6s;
constexpr Duration sweep_poll = 100ms;
// Limits how long a sweep can hold the input lock; it is tested before each poll, so a sweep can
// run over by about one poll and its evaluation.
constexpr Duration sweep_bound = 3s;
// An unsettled video holds the first drawer run back for 20 s in any case, and up to 60 s while a
// feed is alive.
constexpr Duration video_wait_with_feed = 60s;
constexpr Duration video_wait_without_feed = 20s;
constexpr Duration first_retry_after = 20s;
constexpr Duration second_retry_after = 60s;
// A yes/no reply needs at most 7 bytes: false inside JSON quotes.
constexpr std::size_t marker_cap_bytes = 16;
constexpr std::size_t census_cap_bytes = 128;

// The strict comparison turns an undefined marker into false, so the reply is a boolean on every
// page.
constexpr std::string_view ui_marker_script =
    "(function(){try{return JSON.stringify(window.__quorvaneEvolutionUi===true)}catch(_){return 'false'}})()";
// A frame counts in x when its contentDocument is null or throws, as it does for a frame of
// another origin. The sizes are cut to whole numbers and kept at 0 or above, because FrameCensus
// holds them unsigned.
constexpr std::string_view census_script =
    "(function(){try{var f=document.querySelectorAll('iframe'),x=0;for(var i=0;i<f.length;i++){try{if(!f[i]."
    "contentDocument)x++}catch(_){x++}}return JSON.stringify({f:f.length,x:x,w:Math.max(0,innerWidth|0),h:Math.max(0,"
    "innerHeight|0)})}catch(_){return 'null'}})()";
// A page without the video function counts as settled, and so does a script error, so neither
// holds the drawer run back.
constexpr std::string_view video_settled_script =
    "(function(){try{return JSON.stringify(typeof window.__quorvaneEvolutionVideo!=='function'||window."
    "__quorvaneEvolutionVideoSettled===true)}catch(_){return 'true'}})()";

// A page state: the demo-input generation and the drawer's revision.
using PageKey = std::pair<std::uint64_t, std::uint64_t>;

// The last drawer run for a page state. The stored attempt lets the next run for the same key
// count on from it, while another key starts again at 1.
struct DriveRecord {
  PageKey key;
  std::uint32_t attempt = 0;
  // Absent once no further run is due for the key.
  std::optional<Instant> retry_at;
};

// Holds the timers and once-only flags between rounds. Upkeep and the room check are tied to the
// generation alone; settling, sweeping and driving are tied to the full PageKey, so a new drawer
// revision restarts just those three.
class Supervisor {
 public:
  explicit Supervisor(SupervisorContext context)
      : c_(std::move(context)),
        page_{.loop = c_.loop, .input = c_.input, .window = c_.window},
        upkeep_since_(c_.loop.now()) {}

  Task<> run() {
    while (*c_.alive) {
      co_await sleep_for(c_.loop, round_interval);
      // The window can go during the sleep, so the flag is read again before a round touches it.
      if (!*c_.alive) break;
      co_await round();
    }
  }

 private:
  const InputReports& reports() const { return c_.input.reports(); }
  bool evolution_page() const { return is_evolution_page(c_.input.hosts(), c_.window.get()); }
  // The alive flag is tested first, so that the window is not asked for its page once it has gone.
  bool still_current(std::uint64_t generation) const {
    return *c_.alive && evolution_page() && c_.input.generation() == generation;
  }

  Task<> round() {
    if (!evolution_page()) {
      // Time away from the page must not count: on return, both the settling watch and the wait
      // for rooms begin anew.
      settle_watch_.reset();
      rooms_start_.reset();
      co_return;
    }
    // Taken once, before the first wait, so that later steps can tell whether the page changed
    // while the round was running.
    const std::uint64_t generation = c_.input.generation();
    co_await upkeep_step(generation);
    Result<SettingsProbe> probe = co_await settings_probe(page_);
    if (!probe) reports().record_failure("room_settings", "probe", probe.error());
    if (!rooms_start_ || rooms_generation_ != generation) {
      rooms_start_ = c_.loop.now();
      rooms_generation_ = generation;
      rooms_done_ = false;
    }
    const PageMemoryContext memory{c_.loop, c_.files, c_.data_dir, c_.live, reports(), c_.memory};
    co_await fit_vendor_window_once(memory, *c_.window);
    remember_vendor_page(memory, *c_.window);
    // Runs even when the probe failed, since a page that cannot be probed is one of the cases the
    // room check reports.
    co_await rooms_step(probe ? std::optional(*probe) : std::nullopt);
    if (!probe) {
      settle_watch_.reset();
      co_return;
    }
    arming_step(*probe);
    const PageKey key{generation, probe->revision};
    // An open drawer is left alone, and the settling time starts over once it is closed.
    if (!probe->available || probe->menu_open) {
      settle_watch_.reset();
      co_return;
    }
    // The sweep gives its permit back when it returns, so the drawer run can take the same lock in
    // the same round.
    co_await sweep_step(key, generation);
    co_await drive_step(key, generation, *probe);
  }

  // Picks at most one alert per reading, in the order expired session, zero balance, stuck. It
  // keeps zero_since_ up to date, but the raised flags are set by upkeep_step. Without a reading
  // only the stuck alert is possible, judged by the watched time alone.
  std::optional<UpkeepAlert> choose_alert(const std::optional<Upkeep>& reading, bool maintenance_on, Duration watched,
                                          Instant now) {
    const bool stuck_due = maintenance_on && !stuck_raised_ && watched >= stuck_after;
    if (!reading) return stuck_due ? std::optional(UpkeepAlert::stuck) : std::nullopt;
    if (reading->expired && !expired_raised_) return UpkeepAlert::session_expired;
    if (reading->balance_read == true && reading->balance_amount == 0 && !reading->expired) {
      // The zero must last: with reads at 0, 30 and 60 s that all show 0, the third raises the
      // alert. A reading in between that is non-zero, unread or expired clears the start.
      if (!zero_since_) zero_since_ = now;
      if (!zero_raised_ && now - *zero_since_ >= zero_balance_after) return UpkeepAlert::balance_zero;
    } else {
      zero_since_.reset();
    }
    // Without an idle time the watched time stands in. Watched for 400 s but idle for 100 s gives
    // a minimum of 100 s, hence no stuck alert.
    const Duration idle = reading->idle_ms ? std::chrono::milliseconds(*reading->idle_ms) : watched;
    if (stuck_due && std::min(watched, idle) >= stuck_after) return UpkeepAlert::stuck;
    return std::nullopt;
  }

  // An expected address counts only before its deadline. The window's address is normalized before
  // the comparison.
  bool at_expected_page(Instant now) const {
    const std::optional<ExpectedVendorUrl> expected = expected_vendor_url();
    const std::optional<Url> address = c_.window->url();
    if (!expected || expected->deadline <= now || !address) return false;
    return normalize_evolution_url(*address) == expected->address;
  }

  // One instant for the whole step, the one before the read, so that a slow read does not shift the 300 s of the
  // routine line or the minute of a zero balance.
  Task<> upkeep_step(std::uint64_t generation) {
    const Instant now = c_.loop.now();
    if (upkeep_generation_ == generation) {
      if (last_upkeep_read_ && (*last_upkeep_read_ > now || now - *last_upkeep_read_ < upkeep_read_interval)) {
        co_return;
      }
    } else {
      // A new generation is read at once, whatever the time of the last read, and each alert may
      // be raised once more.
      upkeep_generation_ = generation;
      upkeep_since_ = now;
      last_upkeep_log_.reset();
      zero_since_.reset();
      stuck_raised_ = expired_raised_ = zero_raised_ = false;
    }
    last_upkeep_read_ = now;
    const std::optional<Upkeep> reading = co_await read_upkeep_status(c_.loop, *c_.window, reports());
    const bool maintenance_on = !c_.input.maintenance_off();
    const Duration watched = now - upkeep_since_;
    if (!last_upkeep_log_ || now - *last_upkeep_log_ >= upkeep_log_interval) {
      last_upkeep_log_ = now;
      reports().write_log("evolution_upkeep", upkeep_log_fields(reading, watched));
    }
    const std::optional<UpkeepAlert> alert = choose_alert(reading, maintenance_on, watched, now);
    // The nested conditional below yields the flag itself, not a copy, so the assignment marks
    // just the chosen alert as raised.
    if (!alert) co_return;
    (*alert == UpkeepAlert::stuck             ? stuck_raised_
     : *alert == UpkeepAlert::session_expired ? expired_raised_
                                              : zero_raised_) = true;
    const bool expected = *alert == UpkeepAlert::session_expired && at_expected_page(now);
    record_upkeep_status(reports(), *alert, reading, watched, expected, !expected);
  }

  // Runs the check once per rooms_start_, and only when no feed has come since then.
  Task<> rooms_step(const std::optional<SettingsProbe>& probe) {
    const Duration delay = probe && probe->available ? rooms_delay_available : rooms_delay;
    const Instant now = c_.loop.now();
    if (!rooms_start_ || rooms_done_ || now - *rooms_start_ < delay || c_.live.evolution_feed_since(*rooms_start_)) {
      co_return;
    }
    const Instant start = *rooms_start_;
    // Stays empty when the evaluation fails or its reply is no boolean, which the check logs apart
    // from a plain false.
    std::optional<bool> ui;
    const EvalResult marker =
        co_await eval_with_callback(c_.loop, *c_.window, std::string(ui_marker_script), marker_cap_bytes);
    if (marker) {
      ui = parse_maybe_double_encoded_json(*marker);
    } else {
      reports().record_failure("room_settings", "observer", eval_failure_reason(marker.error()));
    }
    const EvalResult census =
        co_await eval_with_callback(c_.loop, *c_.window, std::string(census_script), census_cap_bytes);
    const std::optional<FrameCensus> frames = census ? read_frame_census(*census) : std::nullopt;
    evolution_rooms_check(reports(), c_.window->url(), c_.loop.now() - start, probe, ui, frames);
    rooms_done_ = true;
  }

  // Arms at most once while the input stays armed, and keeps three places in step: the input's
  // flag, the menu tick and the page.
  void arming_step(const SettingsProbe& probe) {
    if (!probe.available || !evolution_page() || c_.sibling_edition) return;
    if (c_.input.maintenance_off() || c_.input.armed()) return;
    c_.input.set_armed(true);
    // Read after set_armed, so the page is told the generation as it stands once armed.
    const std::uint64_t generation = c_.input.generation();
    c_.window->set_menu_item_checked(demo_menu_item::maintenance, true);
    c_.window->evaluate("window.__quorvaneDemoNativeSet && window.__quorvaneDemoNativeSet(true," +
                        std::to_string(generation) + ");");
  }

  void log_sweep(std::string_view result, std::string_view why, const SweepStatus& counts, Instant start) {
    reports().write_log("evolution_sweep",
                        {{"result", std::string(result)},
                         {"why", std::string(why)},
                         {"swept", std::to_string(counts.swept)},
                         {"total", std::to_string(counts.total)},
                         {"steps", std::to_string(counts.steps)},
                         {"pageMs", std::to_string(counts.ms)},
                         {"elapsedMs", std::to_string(std::max<std::int64_t>(0, whole_ms(c_.loop.now() - start)))}});
  }

  // Polls a started sweep to its end; gives the time until the next one.
  Task<Duration> follow_sweep(std::uint64_t generation, Instant start) {
    // The caller holds the input lock for the whole loop, so a waiting order is looked for first
    // at each poll and ends the sweep.
    for (;;) {
      co_await sleep_for(c_.loop, sweep_poll);
      std::string_view cause;
      if (c_.input.waiting_orders > 0) {
        cause = "yield";
      } else if (!still_current(generation)) {
        cause = "changed";
      } else if (c_.loop.now() - start > sweep_bound) {
        cause = "deadline";
      }
      // Lives outside the block below because cause may view its text until the log line is
      // written.
      std::string failed;
      if (cause.empty()) {
        const SweepOutcome status = co_await eval_sweep(c_.loop, *c_.window, "status");
        if (const auto* read = std::get_if<SweepStatus>(&status)) {
          if (read->state == "running") continue;
          const bool done = read->why == "done";
          log_sweep(done ? "done" : "stopped", read->why.empty() ? "ended" : read->why, *read, start);
          co_return done ? sweep_done_after : sweep_retry_after;
        }
        failed = std::get<std::string_view>(status);
        cause = failed;
      }
      // Sent for every cause, a failed status read included, so that the walk does not go on in
      // the page after the lock is released. If the page answers with its own reason, that one is
      // logged.
      const SweepOutcome aborted = co_await eval_sweep(c_.loop, *c_.window, "abort");
      const auto* answer = std::get_if<SweepStatus>(&aborted);
      log_sweep("stopped", answer && !answer->why.empty() ? std::string_view(answer->why) : cause,
                answer ? *answer : SweepStatus{}, start);
      co_return sweep_retry_after;
    }
  }

  // A new key makes a sweep due at once. Waiting orders leave the due time as it is, so the next
  // round tries again, while a busy lock puts the sweep off by 6 s.
  Task<> sweep_step(const PageKey& key, std::uint64_t generation) {
    if (!sweep_key_ || *sweep_key_ != key) {
      sweep_key_ = key;
      sweep_due_ = c_.loop.now();
    } else if (sweep_due_ && c_.loop.now() < *sweep_due_) {
      co_return;
    }
    if (c_.input.waiting_orders > 0) co_return;
    std::optional<Semaphore::Permit> held = c_.input.lock.try_acquire();
    if (!held) {
      sweep_due_ = c_.loop.now() + sweep_retry_after;
      co_return;
    }
    if (!still_current(generation)) co_return;
    const Instant start = c_.loop.now();
    const SweepOutcome started = co_await eval_sweep(c_.loop, *c_.window, "start");
    Duration next = sweep_retry_after;
    if (const auto* status = std::get_if<SweepStatus>(&started)) {
      if (status->state == "started") {
        next = co_await follow_sweep(generation, start);
      } else if (status->state == "skipped" && status->why == "no_list") {
        next = sweep_skipped_after;
      }
    } else if (std::get<std::string_view>(started) == "no_observer") {
      next = sweep_skipped_after;
    }
    // Counted from the end of the sweep: 600 s after a finished one, 30 s when the page has no
    // list or no observer, otherwise 6 s.
    sweep_due_ = c_.loop.now() + next;
  }

  Task<> drive_step(const PageKey& key, std::uint64_t generation, const SettingsProbe& probe) {
    const Instant now = c_.loop.now();
    std::uint32_t attempt_base = 0;
    if (drive_ && drive_->key == key) {
      // No retry time means that this key is finished with, be it through success, interruption or
      // a third failure.
      if (!drive_->retry_at || now < *drive_->retry_at) co_return;
      attempt_base = drive_->attempt;
    }
    // The first round that sees a key only notes the time, so a run starts in a later round at the
    // earliest.
    if (!settle_watch_ || settle_watch_->first != key) {
      settle_watch_ = std::pair(key, now);
      co_return;
    }
    const Duration age = now - settle_watch_->second;
    // Only a first attempt waits for the video. At an age of 30 s, unsettled video delays the run
    // if a feed has come since the watch began and lets it start if not; from 60 s the script is
    // not asked.
    if (attempt_base == 0 && age < video_wait_with_feed) {
      const EvalResult settled =
          co_await eval_with_callback(c_.loop, *c_.window, std::string(video_settled_script), marker_cap_bytes);
      const bool is_settled = !settled || parse_maybe_double_encoded_json(*settled).value_or(true);
      if (!is_settled && (c_.live.evolution_feed_since(settle_watch_->second) || age < video_wait_without_feed)) {
        co_return;
      }
    }
    std::optional<Semaphore::Permit> held = c_.input.lock.try_acquire();
    if (!held || !still_current(generation)) co_return;
    const std::uint32_t attempt = attempt_base + 1;
    const SettingsRunOutcome outcome = co_await drive_settings_menu(page_, probe, c_.loop.now() - settle_watch_->second,
                                                                    c_.alive, generation, attempt);
    // Failure of attempt 1 is retried after 20 s and of attempt 2 after 60 s; every other outcome
    // leaves the time empty.
    std::optional<Instant> retry_at;
    if (outcome.kind == SettingsRunKind::failed && attempt == 1) retry_at = c_.loop.now() + first_retry_after;
    if (outcome.kind == SettingsRunKind::failed && attempt == 2) retry_at = c_.loop.now() + second_retry_after;
    drive_ = DriveRecord{key, attempt, retry_at};
    // Brings the next sweep for this key forward instead of leaving up to 600 s to run.
    if (sweep_key_ == key) sweep_due_ = c_.loop.now();
  }

  // Must stay ahead of page_ and upkeep_since_, whose initializers read it, because members are
  // initialized in order of declaration.
  SupervisorContext c_;
  SettingsPage page_;

  std::optional<std::uint64_t> upkeep_generation_;
  Instant upkeep_since_;
  std::optional<Instant> last_upkeep_read_;
  std::optional<Instant> last_upkeep_log_;
  std::optional<Instant> zero_since_;
  bool stuck_raised_ = false;
  bool expired_raised_ = false;
  bool zero_raised_ = false;

  // Empty away from the Evolution page; otherwise the time from which a feed is awaited.
  std::optional<Instant> rooms_start_;
  std::uint64_t rooms_generation_ = 0;
  bool rooms_done_ = false;

  std::optional<std::pair<PageKey, Instant>> settle_watch_;
  std::optional<PageKey> sweep_key_;
  std::optional<Instant> sweep_due_;
  std::optional<DriveRecord> drive_;
};

}  // namespace

// Accepts true as well as "true" in quotes. Only one layer of quoting is undone, so a string
// inside a string gives nothing.
std::optional<bool> parse_maybe_double_encoded_json(std::string_view reply) {
  const auto read = parse_json_strict(reply, 1);
  if (!read) return std::nullopt;
  if (read->is_boolean()) return read->get<bool>();
  if (!read->is_string()) return std::nullopt;
  const auto inner = parse_json_strict(read->get_ref<const std::string&>(), 0);
  if (!inner || !inner->is_boolean()) return std::nullopt;
  return inner->get<bool>();
}

// The supervisor lives in this coroutine's frame, which keeps its context and timers in place
// until run ends.
Task<> room_settings_supervisor(SupervisorContext context) {
  Supervisor supervisor(std::move(context));
  co_await supervisor.run();
}

}  // namespace quorvane
