#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "live/arming.h"
#include "webview/channel.h"
#include "webview/window.h"

namespace quorvane {

// Where the vendor window stood when it last closed, for its next opening.
struct SavedGeometry {
  Position position;
  Size size;

  bool operator==(const SavedGeometry&) const = default;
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
