#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "evolution/input/input_reports.h"

namespace quorvane {

// A demo order whose stake the page took, waiting for its round's result.
struct PendingOrder {
  std::string table_id;
  std::string round_id;
  // The round's game clock, set once when the order is marked; until then the round peek leaves it alone.
  std::optional<std::string> game_clock;
  // When the round's betting closes.
  std::optional<Instant> clock_at;
  Instant placed_at;
  std::optional<Instant> next_peek_at;
  // "P" or "B".
  char side = 'P';
  // One of the peek's fixed reasons; "-" until the first peek ends.
  std::string_view last_peek_reason = "-";
  std::int64_t accepted = 0;
  std::uint32_t peeks = 0;
  // An order pressed whose stake no reading showed: it pays nothing here, but its round is watched all the same, and
  // its result is reported as a stake to check.
  std::optional<std::string> unread_order_id;
};

// What a round's result settled: the payout of the stakes the page took, and the orders whose stake was never read.
struct SettledRound {
  std::uint64_t payout = 0;
  std::vector<PendingOrder> unread;
};

// The process's pending demo orders, oldest first, at most 256. Results that never come are dropped after 90 s.
class PendingOrders {
 public:
  static constexpr std::size_t capacity = 256;
  static constexpr Duration result_wait = 90s;

  // Adds nothing unless the table is an Evolution table, the round is named, the side is "P" or "B" and some stake
  // was taken. Entries that waited too long are dropped first and reported as unseen; a full list drops its oldest.
  void add_pending_order(const InputReports& reports, std::string_view table_id,
                         const std::optional<std::string>& round_id, std::string_view side, std::int64_t accepted,
                         Instant now);
  // The same for a pressed order whose stake was never read: nothing is known to be at stake, but the round is kept
  // in view until its result comes.
  void add_unread_pending_order(const InputReports& reports, std::string_view table_id,
                                const std::optional<std::string>& round_id, std::string_view side,
                                std::string_view order_id, Instant now);
  // Marks the newest unmarked entry of the table and round with its round's clock, which makes it due for peeks.
  void mark_pending_order(std::string_view table_id, const std::optional<std::string>& round_id,
                          const std::optional<std::pair<std::string, Instant>>& clock, Instant now);
  // Removes and returns the entries placed 90 s ago or more, oldest first.
  std::vector<PendingOrder> expire_pending_orders(Instant now);
  // Stores how a peek ended on every entry of the table and round.
  void reschedule_pending_peek(std::string_view table_id, std::string_view round_id, std::string_view reason,
                               std::optional<Instant> next_peek_at, bool count);
  // Removes the entries of the table and round and gives what they pay on `result` ("P", "B" or "T").
  SettledRound settle(std::string_view table_id, std::string_view round_id, std::string_view result);

  // The entry to peek now: marked, due, younger than 90 s; the earliest due, the oldest among equals.
  const PendingOrder* next_due(Instant now) const;

  const std::deque<PendingOrder>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  void insert(const InputReports& reports, PendingOrder entry, Instant now);

  std::deque<PendingOrder> entries_;
};

// One failure event "evo_result"/"win_basis"/"unseen" for each entry whose result never came.
void report_unseen_results(const InputReports& reports, const std::vector<PendingOrder>& entries, Instant now);

// What a settled entry pays: a tie returns the stake, a winning player twice it, a winning banker it and 95 % more.
std::uint64_t payout_of(const PendingOrder& entry, std::string_view result);

// The pending orders' part of a published batch: drops and reports expired entries, settles the Evolution results
// of `batch` and puts an "order_win" event with the payout behind each result that pays. The result of a round that
// holds a stake never read is reported, for the operator to check on the vendor's page. `batch` is an array.
Json settle_page_results(PendingOrders& pending, const InputReports& reports, Json batch, Instant now);

// An Evolution table id: "evo_" and 1 to 60 of letters, digits, '_' and '-'.
bool is_evolution_table_id(std::string_view table_id);

}  // namespace quorvane
