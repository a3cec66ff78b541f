#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "live/execution/records.h"

// The arming of real play: the operator's and the server's limits, what has been charged so far, the tables and rounds
// in play and the orders that still wait for their status. The order path reads and changes it under the live state
// (orders/limits.h); the page feed prunes its tables and rounds (here).
namespace quorvane {

// What one admitted order took from its arming, kept by the order's caller until it is dispatched or given up.
struct OrderTicket {
  // The earliest instant at which the order may go out; `wait` is that less the admission instant.
  Instant dispatch_at{};
  Duration wait{};
  // Amount plus tie amount; 0 for a cancel.
  std::int64_t charge = 0;
  std::uint32_t day_index = 0;
  bool cancel = false;
  // What the admission added to `round_exposure` of its table and round, for a stake above one bet; giving the
  // charge back takes exactly this off again.
  std::int64_t exposure = 0;
  std::string exposure_table;
  std::optional<std::string> exposure_round;

  bool operator==(const OrderTicket&) const = default;
};

// An order handed to dispatch whose status report is still awaited (a pending order of the arming; the pending
// orders of Evolution page input are another list).
struct AwaitedOrder {
  std::string order_id;
  std::string table_id;
  Instant remembered_at{};
  OrderTicket ticket;

  bool operator==(const AwaitedOrder&) const = default;
};

// A table used by an order in the last 120 s.
struct TableUse {
  std::string table_id;
  // Of the table's latest order.
  std::optional<std::string> round_id;
  Instant used_at{};

  bool operator==(const TableUse&) const = default;
};

// The known money at stake on one table's round.
struct RoundExposure {
  std::optional<std::string> round_id;
  Instant at{};
  std::int64_t amount = 0;

  bool operator==(const RoundExposure&) const = default;
};

inline constexpr std::size_t max_pending_orders = 256;
inline constexpr Duration table_use_life = 120s;

// One period of armed play. Amounts are whole currency units; instants are of the monotonic clock.
struct Arming {
  // The last known vendor balance; none until one above 0 is given at arming or any is reported.
  std::optional<std::int64_t> balance;
  // The dispatch instant of every order admitted in the last 60 s, oldest first; the newest may lie ahead.
  std::deque<Instant> dispatch_times;
  // One entry per table.
  std::vector<TableUse> table_history;
  // At most `max_pending_orders`, oldest first.
  std::deque<AwaitedOrder> pending_orders;
  std::optional<Binding> binding;
  // The vendor user id given at arming.
  std::optional<std::string> uid;
  Instant armed_at{};
  // The arming itself, the last admitted order or the last accepted report.
  Instant last_activity{};
  // The end of the server's accounting day, 12 s early.
  std::optional<Instant> day_end;
  std::optional<Instant> last_dispatch_at;
  // Charged orders in play per table; its keys are the charged tables.
  std::unordered_map<std::string, std::uint64_t> open_orders;
  std::unordered_map<std::string, RoundExposure> round_exposure;

  std::int64_t per_bet = 0;
  // 0: no cap.
  std::int64_t per_session = 0;
  std::uint64_t max_tables = 0;
  std::int64_t max_round_exposure = 0;
  // Halts when the realized profit falls to minus this; 0: never.
  std::int64_t loss_limit = 0;
  // Halts when the known balance falls to this; 0: never.
  std::int64_t balance_floor = 0;
  std::int64_t realized_profit = 0;
  // Sticky: once set, every check answers with it. Always one of the constant limit codes.
  std::optional<std::string_view> halt_code;
  std::int64_t session_charged = 0;
  std::int64_t day_charged = 0;
  // 0: no cap.
  std::int64_t per_day = 0;
  // The live state's arming counter when this arming was installed; tells it apart from every later one.
  std::uint64_t generation = 0;
  std::uint32_t reject_streak = 3;
  std::uint32_t consecutive_rejects = 0;
  // Accounting days rolled over since arming.
  std::uint32_t day_index = 0;
};

// The latest round of one table that the page reported open, and the latest it reported finished.
struct TableRounds {
  std::optional<std::string> open;
  std::optional<std::string> finished;

  bool operator==(const TableRounds&) const = default;
};

// Drops table uses and round exposures 120 s old or older; entries that lie ahead of `now` stay.
void prune_table_history(Arming& arming, Instant now);

// Whether the page's reports show the round over: it is the table's latest finished round, or the table has moved on
// to another. An entry without a round is never over.
bool round_finished(const std::unordered_map<std::string, TableRounds>& table_rounds, const std::string& table_id,
                    const std::optional<std::string>& round_id);

// Drops the table uses and round exposures of rounds that `round_finished` finds over.
void drop_settled_tables(Arming& arming, const std::unordered_map<std::string, TableRounds>& table_rounds);

}  // namespace quorvane
