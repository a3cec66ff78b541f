#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/clock.h"
#include "evolution/input/room_probe.h"

namespace quorvane {

class DemoInput;

// What was known when an Evolution order was refused before anything was pressed.
struct Refusal {
  std::string_view code;
  std::string_view why;
  std::string_view table_id;
  std::int64_t amount = 0;
  // The last reading the caller had.
  const RoomProbe* reading = nullptr;
  Instant deadline;
  std::uint64_t lock_ms = 0;
  std::uint64_t prep_ms = 0;
  std::string_view mount = "none";
};

// One "evolution_order" line, and a report "evo_order_failed" at most once in 600 s for the same code and why. An
// expired demo session is the upkeep's to tell, so it leaves neither.
void record_order_refusal(DemoInput& input, const Refusal& refusal);

// The refusal context of the report, also the source of the log line.
Json refusal_context(const Refusal& refusal, Instant now);

// "view": what the reading showed of the room.
std::string_view reading_view(const RoomProbe* reading);
// The first `count` values joined by ",".
std::string joined_chips(const std::vector<std::int64_t>& chips, std::size_t count);
// "min-max", each bound empty when it is absent.
std::string limits_text(const RoomProbe& reading);

}  // namespace quorvane
