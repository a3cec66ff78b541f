/*
 * Calls the page's sweep function and turns its reply into a checked status or a short reason for
 * having none. The script answers null when the function is missing or throws, and the reader
 * checks the state, reason text and counts before the supervisor acts on them.
 */
#include "evolution/settings/room_sweep.h"

#include <array>

#include "base/text.h"
#include "webview/evaluation.h"

namespace quorvane {
namespace {

constexpr std::size_t sweep_cap_bytes = 512;
constexpr std::size_t reply_depth = 2;
constexpr std::size_t why_max = 24;
constexpr std::uint32_t rooms_max = 256;
constexpr std::uint64_t ms_max = 600'000;
constexpr std::uint32_t steps_max = 100;
constexpr std::array states = {"started", "skipped", "running", "ended"};

// A status, null (nothing inside the optional), or unreadable.
std::optional<std::optional<SweepStatus>> read_direct(std::string_view text) {
  const auto json = parse_json_strict(text, reply_depth);
  if (!json) return std::nullopt;
  if (json->is_null()) return std::optional<SweepStatus>();
  Result<SweepStatus> status = read_json<SweepStatus>(*json);
  if (!status) return std::nullopt;
  return std::optional(std::move(*status));
}

// Only lower-case letters and underscores, 24 at most, reach the logs; an empty reason passes.
bool is_why(std::string_view why) {
  return why.size() <= why_max && std::ranges::all_of(why, [](char c) { return is_ascii_lower(c) || c == '_'; });
}

}  // namespace

SweepOutcome read_sweep_reply(const EvalResult& reply) {
  if (!reply) return name_of(reply.error());
  std::optional<std::optional<SweepStatus>> read = read_direct(*reply);
  // The reply may be the object itself or a JSON string holding it, so the string's content gets a
  // second try.
  if (!read) {
    const auto quoted = parse_json_strict(*reply, 1);
    if (quoted && quoted->is_string()) read = read_direct(quoted->get_ref<const std::string&>());
  }
  if (!read) return "parse";
  if (!*read) return "no_observer";
  const SweepStatus& status = **read;
  if (std::ranges::find(states, status.state) == states.end() || !is_why(status.why) || status.swept > rooms_max ||
      status.total > rooms_max || status.ms > ms_max || status.steps > steps_max) {
    return "invalid";
  }
  return std::move(**read);
}

Task<SweepOutcome> eval_sweep(EventLoop& loop, Window& window, std::string_view action) {
  // The action goes between the quotes unescaped, so it must be a plain word.
  const std::string script =
      "(function(){try{var s=window.__quorvaneEvolutionSweep;return s?JSON.stringify(s({action:'" +
      std::string(action) + "'})):'null'}catch(_){return 'null'}})()";
  co_return read_sweep_reply(co_await eval_with_callback(loop, window, script, sweep_cap_bytes));
}

}  // namespace quorvane
