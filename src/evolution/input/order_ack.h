#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "evolution/input/placement.h"

namespace quorvane {

// The order of the acknowledgement events.
struct AckedOrder {
  std::string_view order_id;
  std::string_view table_id;
  const std::optional<std::string>& round_id;
  std::string_view side;
  // As the order asked.
  std::int64_t amount = 0;
};

// {kind "order", orderId, tableId, roundId, side, amount, cancel false, status, at}.
Json build_order_event(std::string_view at, const AckedOrder& order, std::string_view status);

// What the interface hears of a placement: a pressed order gives its "order" event "sent" and then its
// acknowledgement, or an "order" event "ack_timeout" when its stake was never read back; an order that was not pressed
// gives one "order" event "send_failed". `unix_ms` is the time of the events.
Json publish_order_ack(const AckedOrder& order, const PlacementOutcome& outcome, std::int64_t unix_ms);

// The operator's text for an outcome's code.
std::string_view ack_text(std::string_view code);

}  // namespace quorvane
