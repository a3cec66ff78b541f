#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "webview/channel.h"
#include "webview/window.h"

namespace quorvane {

// Ties an arming to the bridge session and the server session it was made under, and to the execution generation.
// Not the store's `Binding`, which a stored order carries: the two meet in one program and must not share a name.
struct ArmingBinding {
  std::string bridge;
  std::string session;
  std::uint64_t epoch = 0;

  bool operator==(const ArmingBinding&) const = default;
};

// An amount that an arming holds against one table, for one round or for the table as a whole.
struct ArmingEntry {
  std::string table_id;
  std::optional<std::string> round_id;
  std::int64_t amount = 0;

  bool operator==(const ArmingEntry&) const = default;
};

struct ArmingCaps {
  std::int64_t per_bet = 0;
  std::int64_t per_session = 0;
  std::int64_t max_tables = 0;
  std::int64_t loss_limit = 0;
  std::int64_t balance_floor = 0;
  std::int64_t per_day = 0;
};

// Real play as the operator armed it, with what it has charged so far. Absent from the live state means disarmed.
struct Arming {
  std::optional<ArmingBinding> binding;
  // Tells this arming apart from every later one.
  std::uint64_t generation = 0;
  std::optional<std::string> uid;
  ArmingCaps caps;
  std::int64_t max_round_exposure = 0;
  std::int64_t reject_streak = 0;
  std::int64_t session_charged = 0;
  std::int64_t day_charged = 0;
  std::int64_t rejects = 0;
  std::int64_t realized_profit = 0;
  std::int64_t balance = 0;
  Instant started_at{};
  std::optional<Instant> day_ends_at;
  std::set<std::string> charged_tables;
  std::vector<ArmingEntry> table_entries;
  std::vector<ArmingEntry> round_exposure;
};

// Where the vendor window stood when it last closed, for its next opening.
struct SavedGeometry {
  Position position;
  Size size;

  bool operator==(const SavedGeometry&) const = default;
};

// The latest round of one table that the page reported open, and the latest it reported finished.
struct TableRounds {
  std::optional<std::string> open;
  std::optional<std::string> finished;

  bool operator==(const TableRounds&) const = default;
};

struct LiveState {
  // Changes whenever the vendor window opens, navigates or closes.
  std::uint64_t window_epoch = 0;
  bool vendor_open = false;
  std::optional<Instant> opened_at;
  std::optional<SavedGeometry> geometry;
  std::optional<Arming> arming;
  // Raised whenever an arming is dropped or held; work admitted under an older value is refused.
  std::uint64_t generation = 0;
  // Raised only when an arming is installed; the new arming's own generation.
  std::uint64_t arming_counter = 0;
  bool feed_protection_held = false;
  // The channel that the interface handed to `live_open`.
  std::shared_ptr<Channel> channel;
  // At most 512 tables.
  std::unordered_map<std::string, TableRounds> table_rounds;
  std::optional<Instant> last_evolution_feed;
  std::optional<Instant> last_table_feed;
};

}  // namespace quorvane
