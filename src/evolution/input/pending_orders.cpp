#include "evolution/input/pending_orders.h"

#include <algorithm>

#include "base/text.h"
#include "live/page_events.h"

namespace quorvane {
namespace {

constexpr std::size_t table_id_max_bytes = 64;
constexpr std::string_view evolution_prefix = "evo_";
// A marked order is first peeked once its round has closed, and never sooner than a second from now.
constexpr Duration after_close = 3s;
constexpr Duration first_peek_delay = 1s;

bool has_waited_out(const PendingOrder& entry, Instant now) {
  return entry.placed_at <= now && now - entry.placed_at >= PendingOrders::result_wait;
}

}  // namespace

bool is_evolution_table_id(std::string_view table_id) {
  return table_id.size() > evolution_prefix.size() && table_id.starts_with(evolution_prefix) &&
         is_identifier(table_id, table_id_max_bytes);
}

void PendingOrders::add_pending_order(const InputReports& reports, std::string_view table_id,
                                      const std::optional<std::string>& round_id, std::string_view side,
                                      std::int64_t accepted, Instant now) {
  if ((side != "P" && side != "B") || !round_id || round_id->empty() || accepted <= 0 ||
      !is_evolution_table_id(table_id)) {
    return;
  }
  insert(reports,
         {.table_id = std::string(table_id),
          .round_id = *round_id,
          .placed_at = now,
          .side = side[0],
          .accepted = accepted},
         now);
}

void PendingOrders::add_unread_pending_order(const InputReports& reports, std::string_view table_id,
                                             const std::optional<std::string>& round_id, std::string_view side,
                                             std::string_view order_id, Instant now) {
  if ((side != "P" && side != "B") || !round_id || round_id->empty() || order_id.empty() ||
      !is_evolution_table_id(table_id)) {
    return;
  }
  insert(reports,
         {.table_id = std::string(table_id),
          .round_id = *round_id,
          .placed_at = now,
          .side = side[0],
          .unread_order_id = std::string(order_id)},
         now);
}

void PendingOrders::insert(const InputReports& reports, PendingOrder entry, Instant now) {
  const std::vector<PendingOrder> expired = expire_pending_orders(now);
  if (entries_.size() >= capacity) entries_.pop_front();
  entries_.push_back(std::move(entry));
  report_unseen_results(reports, expired, now);
}

void PendingOrders::mark_pending_order(std::string_view table_id, const std::optional<std::string>& round_id,
                                       const std::optional<std::pair<std::string, Instant>>& clock, Instant now) {
  if (!round_id || !clock) return;
  const auto unmarked = std::ranges::find_if(entries_.rbegin(), entries_.rend(), [&](const PendingOrder& entry) {
    return entry.table_id == table_id && entry.round_id == *round_id && !entry.game_clock;
  });
  if (unmarked == entries_.rend()) return;
  unmarked->next_peek_at = std::max(clock->second + after_close, now + first_peek_delay);
  unmarked->game_clock = clock->first;
  unmarked->clock_at = clock->second;
}

std::vector<PendingOrder> PendingOrders::expire_pending_orders(Instant now) {
  std::vector<PendingOrder> expired;
  std::erase_if(entries_, [&](PendingOrder& entry) {
    if (!has_waited_out(entry, now)) return false;
    expired.push_back(std::move(entry));
    return true;
  });
  return expired;
}

void PendingOrders::reschedule_pending_peek(std::string_view table_id, std::string_view round_id,
                                            std::string_view reason, std::optional<Instant> next_peek_at, bool count) {
  for (PendingOrder& entry : entries_) {
    if (entry.table_id != table_id || entry.round_id != round_id) continue;
    entry.last_peek_reason = reason;
    entry.next_peek_at = next_peek_at;
    if (count && entry.peeks < std::numeric_limits<std::uint32_t>::max()) ++entry.peeks;
  }
}

std::uint64_t payout_of(const PendingOrder& entry, std::string_view result) {
  const auto stake = static_cast<std::uint64_t>(entry.accepted);
  if (result == "T") return stake;
  if (result.size() != 1 || result[0] != entry.side) return 0;
  return entry.side == 'P' ? stake * 2 : stake + stake * 95 / 100;
}

SettledRound PendingOrders::settle(std::string_view table_id, std::string_view round_id, std::string_view result) {
  SettledRound settled;
  std::erase_if(entries_, [&](PendingOrder& entry) {
    if (entry.table_id != table_id || entry.round_id != round_id) return false;
    if (entry.unread_order_id) {
      settled.unread.push_back(std::move(entry));
    } else {
      settled.payout += payout_of(entry, result);
    }
    return true;
  });
  return settled;
}

const PendingOrder* PendingOrders::next_due(Instant now) const {
  const PendingOrder* due = nullptr;
  for (const PendingOrder& entry : entries_) {
    if (!entry.game_clock || !entry.next_peek_at || *entry.next_peek_at > now || has_waited_out(entry, now)) continue;
    if (!due || *entry.next_peek_at < *due->next_peek_at) due = &entry;
  }
  return due;
}

void report_unseen_results(const InputReports& reports, const std::vector<PendingOrder>& entries, Instant now) {
  for (const PendingOrder& entry : entries) {
    const std::int64_t age = entry.placed_at <= now ? whole_seconds(now - entry.placed_at) : 0;
    reports.record_failure("evo_result", "win_basis", "unseen",
                           {{"table", entry.table_id},
                            {"accepted", entry.accepted},
                            {"ageS", age},
                            {"peeks", entry.peeks},
                            {"last", std::string(entry.last_peek_reason)}});
  }
}

Json settle_page_results(PendingOrders& pending, const InputReports& reports, Json batch, Instant now) {
  report_unseen_results(reports, pending.expire_pending_orders(now), now);
  if (!batch.is_array() || !std::ranges::any_of(batch, is_evolution_result_event)) return batch;
  Json settled = Json::array();
  for (Json& event : batch) {
    const bool is_result = is_evolution_result_event(event);
    settled.push_back(std::move(event));
    const Json& result = settled.back();
    const auto table = as_text(member(result, "tableId"));
    const auto round = as_text(member(result, "roundId"));
    const auto winner = as_text(member(result, "result"));
    if (!is_result || !table || !round || !winner || pending.empty()) continue;
    const SettledRound round_settled = pending.settle(*table, *round, *winner);
    for (const PendingOrder& unread : round_settled.unread) {
      reports.record_failure("evo_result", "win_basis", "stake_unread",
                             {{"table", *table},
                              {"round", *round},
                              {"order", *unread.unread_order_id},
                              {"side", std::string(1, unread.side)},
                              {"result", *winner}});
    }
    const std::uint64_t total = round_settled.payout;
    if (total == 0) continue;
    settled.push_back({{"amount", total},
                       {"at", member(result, "at")},
                       {"kind", "order_win"},
                       {"roundId", *round},
                       {"tableId", *table}});
  }
  return settled;
}

}  // namespace quorvane
