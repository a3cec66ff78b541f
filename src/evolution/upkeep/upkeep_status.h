#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/event_loop.h"
#include "base/record.h"
#include "evolution/input/input_reports.h"
#include "webview/window.h"

namespace quorvane {

// The demo-session upkeep status as the vendor page publishes it. Every key may be missing.
struct Upkeep {
  bool enabled = false;
  bool blocked = false;
  std::string gate;
  std::string label;
  std::optional<std::uint64_t> idle_ms;
  std::optional<std::uint64_t> pending_age_ms;
  bool expired = false;
  bool healthy = false;
  bool balance_ok = false;
  std::uint32_t rooms = 0;
  std::uint32_t awaiting = 0;
  bool multiplay = false;
  std::optional<bool> balance_read;
  std::optional<std::string> why;
  std::optional<std::int64_t> balance_amount;
  std::optional<std::string> balance_from;

  static constexpr auto fields() {
    constexpr Presence d = Presence::defaulted;
    return std::tuple{field("enabled", &Upkeep::enabled, d),
                      field("blocked", &Upkeep::blocked, d),
                      field("gate", &Upkeep::gate, d),
                      field("label", &Upkeep::label, d),
                      field("idleMs", &Upkeep::idle_ms, d),
                      field("pendingAgeMs", &Upkeep::pending_age_ms, d),
                      field("expired", &Upkeep::expired, d),
                      field("healthy", &Upkeep::healthy, d),
                      field("balanceOk", &Upkeep::balance_ok, d),
                      field("rooms", &Upkeep::rooms, d),
                      field("awaiting", &Upkeep::awaiting, d),
                      field("multiplay", &Upkeep::multiplay, d),
                      field("balanceRead", &Upkeep::balance_read, d),
                      field("why", &Upkeep::why, d),
                      field("balanceAmount", &Upkeep::balance_amount, d),
                      field("balanceFrom", &Upkeep::balance_from, d)};
  }
};

// The page's status text as one reading, or nothing when there is none; a failure is a failure event
// "evo_upkeep"/"read", never an error of the caller.
Task<std::optional<Upkeep>> read_upkeep_status(EventLoop& loop, Window& window, const InputReports& reports);

// Reads a reply: the status itself, or a JSON string that holds it; "null" either way is no status. Nothing when
// the reply is neither.
std::optional<std::optional<Upkeep>> decode_upkeep_reply(std::string_view reply);

// Decimal digits, or "-" when absent.
std::string optional_ms_text(std::optional<std::uint64_t> value);

}  // namespace quorvane
