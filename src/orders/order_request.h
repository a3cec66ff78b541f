#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/json.h"
#include "base/record.h"
#include "base/result.h"
#include "evolution/input/pending_orders.h"
#include "live/execution/writes.h"

namespace quorvane {

// One real order as the interface hands it to `live_send`; the copy flow builds the same. Every key but the first two
// may be missing or null, which both mean absent; any other key makes the argument invalid.
struct OrderRequest {
  // 1 to 64 letters, digits, '_' and '-'.
  std::string order_id;
  // "evo_" and 1 to 60 of those names an Evolution table; any other id is a table of the relay.
  std::string table_id;
  // "P" or "B"; the copy flow's tie leg has "T". Absent for a cancel.
  std::optional<std::string> side;
  std::optional<std::int64_t> amount;
  std::optional<bool> cancel;
  // The bet window from admission; above 120,000 counts as 120,000, absent as 10 s.
  std::optional<std::uint64_t> window_ms;
  std::optional<std::string> round_id;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("orderId", &OrderRequest::order_id), field("tableId", &OrderRequest::table_id),
                      field("side", &OrderRequest::side),        field("amount", &OrderRequest::amount),
                      field("cancel", &OrderRequest::cancel),    field("windowMs", &OrderRequest::window_ms),
                      field("roundId", &OrderRequest::round_id)};
  }
  bool operator==(const OrderRequest&) const = default;

  bool cancels() const { return cancel.value_or(false); }
};

inline constexpr std::uint64_t max_window_ms = 120'000;
inline constexpr std::uint64_t default_window_ms = 10'000;
inline constexpr std::int64_t min_order_amount = 1'000;
inline constexpr std::int64_t max_order_amount = 100'000'000;
inline constexpr std::int64_t order_amount_step = 100;

// 1 to `max` letters, digits, '_' and '-'.
bool is_order_id(std::string_view text, std::size_t max = 64);

// The form of an order, as `live_send` and the copy flow require it: ids, a round id in the form of its table's
// vendor, and either a cancel with neither side nor amount or a "P" or "B" stake of 1,000 to 100,000,000 in steps of
// 100. Fails with "live_invalid_order".
Result<> valid_live_order(const OrderRequest& order);

// The order's bet window, capped.
std::uint64_t order_window_ms(const OrderRequest& order);

// What the execution store records of the order.
StoreOrder store_order(const OrderRequest& order);

}  // namespace quorvane
