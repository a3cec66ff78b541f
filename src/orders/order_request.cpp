/*
 * Decides whether a live order is well formed and turns it into the record form for the store.
 * Validation looks only at the request itself and answers one code for any defect; money limits
 * and timing are not judged here. The forms of round id and stake depend on the kind of table and
 * on whether the order cancels.
 */
#include "orders/order_request.h"

#include <algorithm>

#include "orders/codes.h"

namespace quorvane {
namespace {

constexpr std::string_view evolution_round_prefix = "eui_";
constexpr std::size_t max_vendor_id_tail = 60;
constexpr std::size_t max_relay_round_digits = 32;

bool is_id_character(char character) {
  return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
         (character >= '0' && character <= '9') || character == '_' || character == '-';
}

// `prefix` followed by 1 to 60 id characters.
bool is_prefixed_id(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  const std::string_view tail = text.substr(prefix.size());
  return !tail.empty() && tail.size() <= max_vendor_id_tail && std::ranges::all_of(tail, is_id_character);
}

// An empty text is refused explicitly, because all_of is true for an empty range.
bool is_digits(std::string_view text, std::size_t max) {
  return !text.empty() && text.size() <= max && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A missing round passes; a given one must match its table's form, so plain digits fail on a table
// that needs the prefix.
bool valid_round(const OrderRequest& order) {
  if (!order.round_id) return true;
  if (is_evolution_table_id(order.table_id)) return is_prefixed_id(*order.round_id, evolution_round_prefix);
  return is_digits(*order.round_id, max_relay_round_digits);
}

bool valid_stake(const OrderRequest& order) {
  // A cancel with a leftover side or amount is refused, not silently stripped.
  if (order.cancels()) return !order.side && !order.amount;
  // An absent side compares unequal to both letters and is refused too.
  if (order.side != "P" && order.side != "B") return false;
  return order.amount && *order.amount >= min_order_amount && *order.amount <= max_order_amount &&
         *order.amount % order_amount_step == 0;
}

}  // namespace

bool is_order_id(std::string_view text, std::size_t max) {
  return !text.empty() && text.size() <= max && std::ranges::all_of(text, is_id_character);
}

Result<> valid_live_order(const OrderRequest& order) {
  if (!is_order_id(order.order_id) || !is_order_id(order.table_id) || !valid_round(order) || !valid_stake(order)) {
    return fail(errors::live_invalid_order);
  }
  return {};
}

// Only a missing window gets the default; an explicit 0 stays 0.
std::uint64_t order_window_ms(const OrderRequest& order) {
  return std::min(order.window_ms.value_or(default_window_ms), max_window_ms);
}

StoreOrder store_order(const OrderRequest& order) {
  return {.order_id = order.order_id,
          .table_id = order.table_id,
          .round_id = order.round_id,
          .side = order.side,
          .amount = order.amount,
          .cancel = order.cancels()};
}

}  // namespace quorvane
