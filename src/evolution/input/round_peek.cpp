/*
 * Watches the rooms of pending orders through a function on the page, one order at a time. The
 * task wakes at each tick, takes a due order and the input lock, and runs one watch of start,
 * repeated status and, where needed, abort. Each reply is checked before its state is used, and
 * the reason that ended the watch decides when the order is looked at again. The lock is shared
 * with order input, so a watch gives way as soon as an order waits.
 */
#include "evolution/input/round_peek.h"

#include <array>

#include "base/async.h"
#include "base/record.h"
#include "evolution/input/demo_input.h"
#include "webview/evaluation.h"

namespace quorvane {
namespace {

constexpr std::size_t peek_cap_bytes = 512;
constexpr std::size_t peek_depth = 2;
constexpr std::size_t why_max = 24;
constexpr std::int64_t seconds_max = 300;
constexpr std::uint64_t ms_max = 600'000;
constexpr Duration tick = 250ms;
constexpr Duration watch_step = 100ms;
constexpr Duration watch_max = 5s;
constexpr Duration after_lock = 1500ms;

// Also gives reasons a lasting text: peek_reason_name returns a view of an entry here, which stays
// valid after the page's reply is gone.
constexpr std::array<std::string_view, 19> page_reasons = {
    "result", "next_round", "betting", "dealing", "mounted", "missing",   "unknown", "no_list", "menu",    "input",
    "hidden", "busy",       "feed",    "running", "gone",    "bad_table", "yield",   "stale",   "no_frame"};

// An unknown key or a missing required one makes the reply unreadable, which is reported as
// "parse". A value outside its range is a separate case, "invalid", found later by is_valid.
struct PeekReply {
  std::string state;
  std::string why;
  std::optional<std::int64_t> seconds;
  std::uint64_t ms = 0;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("state", &PeekReply::state, Presence::required),
                      field("why", &PeekReply::why, Presence::required), field("seconds", &PeekReply::seconds),
                      field("ms", &PeekReply::ms, Presence::required)};
  }
};

// A status, null (nothing), or no reading at all.
std::optional<std::optional<PeekReply>> read_direct(std::string_view text) {
  const auto read = parse_json_strict(text, peek_depth);
  if (!read) return std::nullopt;
  // The outer optional is set and the inner one empty: the page answered, but with nothing.
  if (read->is_null()) return std::optional<PeekReply>();
  Result<PeekReply> reply = read_json<PeekReply>(*read);
  if (!reply) return std::nullopt;
  return std::optional<PeekReply>(std::move(*reply));
}

bool is_valid(const PeekReply& reply) {
  const bool state_ok = reply.state == "started" || reply.state == "running" || reply.state == "ended";
  // An empty `why` passes, as a running peek has no reason yet. Capitals, digits and spaces fail.
  const bool why_ok = reply.why.size() <= why_max &&
                      std::ranges::all_of(reply.why, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
  const bool seconds_ok = !reply.seconds || (*reply.seconds >= 0 && *reply.seconds <= seconds_max);
  return state_ok && why_ok && seconds_ok && reply.ms <= ms_max;
}

// The pointer leads into `outcome` and is null when that holds a status, so it must not outlive
// the outcome.
const std::string_view* reason_of(const PeekOutcome& outcome) { return std::get_if<std::string_view>(&outcome); }

// How one peek ended.
struct PeekEnd {
  // A view without ownership, so it may refer only to text that lasts, not to the strings of a
  // reply.
  std::string_view reason;
  std::optional<std::int64_t> seconds;
};

PeekEnd ended_by(const PeekStatus& status) { return {peek_reason_name(status.why), status.seconds}; }

// Copies of the order's strings. The pending entry may change or go while the watch is suspended,
// so no pointer to it is kept across an await.
struct Chosen {
  std::string table_id;
  std::string round_id;
  std::string clock;
};

Task<PeekEnd> watch(DemoInput& input, Window& window, const Chosen& order) {
  EventLoop& loop = input.loop();
  const Instant start = loop.now();
  const PeekOutcome started =
      co_await eval_peek(loop, window, {{"action", "start"}, {"clock", order.clock}, {"tableId", order.table_id}});
  // Nothing is known to run yet, so a failed start, or one answered with another state, ends the
  // peek without an abort.
  if (const std::string_view* reason = reason_of(started)) co_return PeekEnd{*reason, std::nullopt};
  if (std::get<PeekStatus>(started).state != "started") co_return ended_by(std::get<PeekStatus>(started));

  // Set on each path that leads to the abort: an order waits, time or page has run out, or a
  // status could not be read. The abort is awaited before returning, so the caller still holds the
  // lock while the page is told. Its own reply does not change the reason.
  std::string_view abort_reason;
  while (true) {
    co_await sleep_for(loop, watch_step);
    // Checked before anything else, so a waiting order is held up by about one step at most, plus
    // a call already under way.
    if (input.waiting_orders > 0) {
      abort_reason = "yield";
    } else if (loop.since(start) > watch_max || !is_evolution_page(input.hosts(), &window)) {
      abort_reason = "stale";
    } else {
      const PeekOutcome status = co_await eval_peek(loop, window, {{"action", "status"}});
      if (const std::string_view* reason = reason_of(status)) {
        abort_reason = *reason;
      } else if (std::get<PeekStatus>(status).state == "running") {
        continue;
      } else {
        co_return ended_by(std::get<PeekStatus>(status));
      }
    }
    (void)co_await eval_peek(loop, window, {{"action", "abort"}});
    co_return PeekEnd{abort_reason, std::nullopt};
  }
}

}  // namespace

PeekOutcome read_peek_reply(const EvalResult& reply) {
  if (!reply) return name_of(reply.error());
  std::optional<std::optional<PeekReply>> read = read_direct(*reply);
  if (!read) {
    // Some replies arrive as a JSON string with the JSON text inside. One layer is unwrapped: the
    // quoted text "null" becomes null and ends as "no_observer".
    const auto quoted = parse_json_strict(*reply, 1);
    if (quoted && quoted->is_string()) read = read_direct(quoted->get_ref<const std::string&>());
  }
  if (!read) return std::string_view("parse");
  if (!*read) return std::string_view("no_observer");
  if (!is_valid(**read)) return std::string_view("invalid");
  PeekReply& status = **read;
  return PeekStatus{std::move(status.state), std::move(status.why), status.seconds, status.ms};
}

Task<PeekOutcome> eval_peek(EventLoop& loop, Window& window, const Json& request) {
  // A page without the function and a function that throws both give null, so both are read as
  // "no_observer".
  const std::string script = "(function(){try{var p=window.__quorvaneEvolutionPeek;return p?JSON.stringify(p(" +
                             to_json_text(request) + ")):'null'}catch(_){return 'null'}})()";
  co_return read_peek_reply(co_await eval_with_callback(loop, window, script, peek_cap_bytes));
}

std::string_view peek_reason_name(std::string_view why) {
  const auto found = std::ranges::find(page_reasons, why);
  return found == page_reasons.end() ? "other" : *found;
}

std::optional<Instant> next_peek_after(std::string_view reason, std::optional<std::int64_t> seconds, Instant now) {
  if (reason == "result" || reason == "next_round") return std::nullopt;
  // Waits for the betting time to pass and 3 s more, counting at most 60 s: 300 becomes 63 s and 0
  // becomes 3 s. Without a count it waits 8 s.
  if (reason == "betting")
    return seconds ? now + std::chrono::seconds(std::min<std::int64_t>(*seconds, 60) + 3) : now + 8s;
  if (reason == "dealing") return now + 500ms;
  if (reason == "mounted" || reason == "missing") return now + 2s;
  if (reason == "unknown" || reason == "no_list" || reason == "gone" || reason == "bad_table" ||
      reason == "no_observer") {
    return now + 5s;
  }
  // Covers the reasons not named above, such as "yield", "stale", "busy" and "parse".
  return now + 1500ms;
}

Task<> evolution_peek_task(DemoInput& input, std::shared_ptr<Window> window, std::shared_ptr<bool> alive) {
  EventLoop& loop = input.loop();
  // Read once per round, so a watch under way finishes before the task ends. `input` is held by
  // reference and must outlive the task.
  while (*alive) {
    co_await sleep_for(loop, tick);
    if (!is_evolution_page(input.hosts(), window.get())) continue;
    const PendingOrder* due = input.pending.next_due(loop.now());
    if (!due) continue;
    // The clock is taken without a check, so next_due must hand out only orders that have one.
    const Chosen order{due->table_id, due->round_id, *due->game_clock};
    if (input.waiting_orders > 0) continue;
    // Does not wait for the lock: a queued peek would stand in the way of orders. The failed try
    // is noted as "lock" and, through the last argument, not counted as a peek.
    std::optional<Semaphore::Permit> held = input.lock.try_acquire();
    if (!held) {
      input.pending.reschedule_pending_peek(order.table_id, order.round_id, "lock", loop.now() + after_lock, false);
      continue;
    }
    const Instant locked_at = loop.now();
    const PeekEnd end = co_await watch(input, *window, order);
    // Released before the bookkeeping, so a waiting order can go on at once.
    held.reset();
    const std::optional<Instant> next = next_peek_after(end.reason, end.seconds, loop.now());
    // An empty `next` ends the peeks of this order, which the log shows as "again" false.
    input.pending.reschedule_pending_peek(order.table_id, order.round_id, end.reason, next, true);
    input.reports().write_log("evolution_peek", {{"tableId", order.table_id},
                                                 {"why", std::string(end.reason)},
                                                 {"seconds", end.seconds ? std::to_string(*end.seconds) : "-"},
                                                 {"again", next ? "true" : "false"},
                                                 {"ms", std::to_string(whole_ms(loop.since(locked_at)))}});
  }
}

}  // namespace quorvane
