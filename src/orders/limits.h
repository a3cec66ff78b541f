#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/clock.h"
#include "base/record.h"
#include "base/result.h"
#include "live/arming.h"
#include "orders/order_request.h"

// The checks that every real order passes against the arming, and the bookkeeping of what it charged. The caller
// holds the live state and reads the clock once; nothing here waits or touches anything but the arming.
namespace quorvane {

inline constexpr Duration arming_idle_limit = 900s;
inline constexpr Duration accounting_day = 86'400s;
inline constexpr Duration rate_window = 60s;
inline constexpr std::size_t max_orders_per_rate_window = 300;
inline constexpr Duration order_spacing = 200ms;
inline constexpr Duration max_queue_wait = 4'800ms;
inline constexpr Duration pending_order_life = 60s;
// The vendor's code for a rejection that ends real play at once.
inline constexpr std::string_view vendor_halt_code = "20601";

// The operator's report about the running arming. Any key may be missing or null.
struct ArmReport {
  std::optional<std::int64_t> real_profit;
  std::optional<std::int64_t> balance;
  // "accepted" or "rejected": the vendor's answer to the last bet.
  std::optional<std::string> ack;
  // The vendor's result code of the last bet.
  std::optional<std::string> code;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("realProfit", &ArmReport::real_profit), field("balance", &ArmReport::balance),
                      field("ack", &ArmReport::ack), field("code", &ArmReport::code)};
  }
};

// True exactly for the four sticky limit codes.
bool is_arm_limit_code(std::string_view code);

// The arming gate: the sticky halt, else the roll of the accounting day, then expiry 900 s after the last activity,
// the loss limit and the balance floor, each of which becomes the halt.
Result<> check_arming(Arming& arming, Instant now);

// Admits one order: the gate, the rate of 300 orders a minute, the caps per bet, session and day, the number of
// tables, the exposure of the rounds in play, then 200 ms spacing, a queue of at most 4.8 s and the order's bet
// window. A refused order changes nothing but the pruning and a halt on the way. A stake above one bet (with its tie)
// is kept in the table's round exposure until the round ends or the charge is given back.
Result<OrderTicket> check_order_caps(Arming& arming, const OrderRequest& order, std::int64_t tie_amount, Instant now);
// The same with a tie stake that must ride along: "live_invalid_order" without one, or for a cancel.
Result<OrderTicket> check_order_caps_with_tie(Arming& arming, const OrderRequest& order, std::int64_t tie_amount,
                                              Instant now);

// Forgets pending orders 60 s old; their charges stay.
void prune_pending_orders(Arming& arming, Instant now);
// An order handed to dispatch, awaiting its status; a second one with the same id replaces the first.
void remember_pending_order(Arming& arming, const OrderRequest& order, const OrderTicket& ticket, Instant now);
// Gives back what the admission took: the rate slot, the charge (the day's only on the same accounting day), the
// table's count and the round exposure that the ticket entered.
void return_ticket(Arming& arming, const OrderTicket& ticket, const std::string& table_id);
// Forgets the order's pending entry of this ticket and returns the ticket.
void release_order_charge(Arming& arming, const OrderTicket& ticket, const OrderRequest& order);
// Takes a tie stake that was not placed off the ticket and the charged sums.
void release_tie_charge(Arming& arming, OrderTicket& ticket, std::int64_t tie_amount);

// The arming's binding when both ids are its own; "live_binding_required" or "live_binding_mismatch" otherwise.
Result<const Binding*> match_arming(const Arming& arming, std::string_view session_id, std::string_view binding_id);

// Takes the report's balance and profit, counts the vendor's answer and halts with "live_vendor_rejects" on the code
// "20601" or when the rejections in a row reach the arming's reject streak; then the gate. A field out of form is
// "live_invalid_order", after the fields before it were taken.
Result<> apply_arm_report(Arming& arming, const ArmReport& report, Instant now);
std::string halt_vendor_rejects(Arming& arming);

}  // namespace quorvane
