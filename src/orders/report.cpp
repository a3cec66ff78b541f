#include "orders/report.h"

#include <algorithm>
#include <array>

#include "orders/codes.h"
#include "orders/limits.h"
#include "orders/review/binding_check.h"

namespace quorvane {
namespace {

constexpr std::array<std::string_view, 7> unplaced_statuses = {"no_uid",      "locked",      "no_round",    "no_socket",
                                                               "send_failed", "stale_round", "already_sent"};

}  // namespace

bool returns_charge(std::string_view status) {
  return std::ranges::find(unplaced_statuses, status) != unplaced_statuses.end();
}

Result<> live_report_order(LiveManager& live, const OrderReport& report) {
  if (!report.bridge_session_id || !report.session_id || !report.binding_id) {
    return fail(errors::live_binding_required);
  }
  TRY(check_binding(live, *report.bridge_session_id, *report.session_id));
  Arming& arming = *live.state().arming;
  TRY(match_arming(arming, *report.session_id, *report.binding_id));
  prune_pending_orders(arming, live.loop().now());
  const auto pending = std::ranges::find(arming.pending_orders, report.order_id, &AwaitedOrder::order_id);
  // A later report of the same order finds nothing left to settle.
  if (pending == arming.pending_orders.end()) return {};
  const AwaitedOrder settled = *pending;
  arming.pending_orders.erase(pending);
  if (returns_charge(report.status)) return_ticket(arming, settled.ticket, settled.table_id);
  return {};
}

}  // namespace quorvane
