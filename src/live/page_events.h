#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace quorvane {

class LiveManager;

// Bounds of one batch that the vendor page publishes.
inline constexpr std::size_t page_batch_max_bytes = 262144;
inline constexpr std::size_t page_batch_max_depth = 6;
inline constexpr std::size_t page_batch_max_events = 200;
// The interface takes at most this many events from one message.
inline constexpr std::size_t live_message_max_events = 200;
inline constexpr std::size_t round_map_max_tables = 512;

// What a batch says about a table's rounds, in batch order.
struct RoundOpened {
  std::string table_id;
  std::string round_id;
  bool operator==(const RoundOpened&) const = default;
};
struct RoundFinished {
  std::string table_id;
  std::string round_id;
  bool operator==(const RoundFinished&) const = default;
};
struct ShoeShuffled {
  std::string table_id;
  bool operator==(const ShoeShuffled&) const = default;
};
using RoundMark = std::variant<RoundOpened, RoundFinished, ShoeShuffled>;

std::vector<RoundMark> collect_round_marks(const Json& batch);

// The member "roundId" of an object when it is 1 to 64 letters, digits, '_' and '-'.
std::optional<std::string> json_round_id(const Json& value);

// A "result" of a table whose id is "evo_" and 1 to 60 of letters, digits, '_' and '-'.
bool is_evolution_result_event(const Json& event);

// The "events" messages that carry `events` to the interface: consecutive slices of at most 200, in order.
std::vector<Json> live_event_messages(Json events);

// Refuses a malformed batch whole with "live_invalid_batch" and a failure event that names the first broken bound.
// Otherwise hands the batch to the manager's result settlement, keeps the rounds and feed times of what comes back in
// the live state, releases the arming's entries of rounds that are over, and forwards it on the live channel when one
// is bound.
Result<> publish_live_events(LiveManager& live, Json batch);

}  // namespace quorvane
