/*
 * Forgets the tables and rounds of an arming that no longer count, either by age or because the
 * page has shown their round over. Both ways treat table uses and round exposures alike and leave
 * the charged amounts as they are.
 */
#include "live/arming.h"

#include <algorithm>

namespace quorvane {
namespace {

// An instant that lies ahead counts as no time at all.
bool is_old(Instant at, Instant now, Duration life) { return at <= now && now - at >= life; }

}  // namespace

void prune_table_history(Arming& arming, Instant now) {
  std::erase_if(arming.table_history, [&](const TableUse& use) { return is_old(use.used_at, now, table_use_life); });
  std::erase_if(arming.round_exposure, [&](const auto& entry) { return is_old(entry.second.at, now, table_use_life); });
}

bool round_finished(const std::unordered_map<std::string, TableRounds>& table_rounds, const std::string& table_id,
                    const std::optional<std::string>& round_id) {
  const auto found = table_rounds.find(table_id);
  if (found == table_rounds.end() || !round_id) return false;
  const TableRounds& rounds = found->second;
  // With "r2" open and "r1" finished, "r1" and any older round are over and "r2" is not. The early
  // return matters here: two empty optionals compare equal.
  return rounds.finished == round_id || (rounds.open && rounds.open != round_id);
}

void drop_settled_tables(Arming& arming, const std::unordered_map<std::string, TableRounds>& table_rounds) {
  std::erase_if(arming.table_history,
                [&](const TableUse& use) { return round_finished(table_rounds, use.table_id, use.round_id); });
  std::erase_if(arming.round_exposure,
                [&](const auto& entry) { return round_finished(table_rounds, entry.first, entry.second.round_id); });
}

}  // namespace quorvane
