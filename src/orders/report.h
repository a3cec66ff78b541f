#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "live/live_manager.h"

// `live_report_order`: the interface tells the status of an order it sent. The first report of an order settles its
// pending entry; a status that says the order never reached the table gives its charge back.
namespace quorvane {

struct OrderReport {
  std::string order_id;
  std::string status;
  std::optional<std::string> bridge_session_id;
  std::optional<std::string> session_id;
  std::optional<std::string> binding_id;
};

// The seven statuses of an order that was not placed: "no_uid", "locked", "no_round", "no_socket", "send_failed",
// "stale_round" and "already_sent".
bool returns_charge(std::string_view status);

// The command's work after the window guard: null, or "live_binding_required", "live_binding_mismatch",
// "live_feed_protection_held" or the store's refusal when the report does not name the arming in force.
Result<> live_report_order(LiveManager& live, const OrderReport& report);

}  // namespace quorvane
