#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/event_loop.h"
#include "base/json.h"
#include "webview/window.h"

namespace quorvane {

class DemoInput;

// The page's answer about a peek of one room's row.
struct PeekStatus {
  // "started", "running" or "ended".
  std::string state;
  std::string why;
  std::optional<std::int64_t> seconds;
  std::uint64_t ms = 0;
};

// A valid status, or the reason why none came: an evaluation failure's name, "parse", "no_observer" or "invalid".
using PeekOutcome = std::variant<PeekStatus, std::string_view>;

// Reads the page function's reply, also when it arrives as a JSON string.
PeekOutcome read_peek_reply(const EvalResult& reply);

// One call of `window.__quorvaneEvolutionPeek` with `request`.
Task<PeekOutcome> eval_peek(EventLoop& loop, Window& window, const Json& request);

// The page's reason reduced to one of the fixed names, "other" for anything else.
std::string_view peek_reason_name(std::string_view why);

// When a peek that ended with `reason` is tried again; nothing after a result or the next round.
std::optional<Instant> next_peek_after(std::string_view reason, std::optional<std::int64_t> seconds, Instant now);

// Keeps the rooms of pending demo orders in view until their results arrive, giving way to orders. Ends at its next
// idle tick once `alive` is false.
Task<> evolution_peek_task(DemoInput& input, std::shared_ptr<Window> window, std::shared_ptr<bool> alive);

}  // namespace quorvane
