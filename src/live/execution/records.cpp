/*
 * Hashes and writes stored orders, and decides whether a server review lets one of them resume.
 * The decision only compares the two values given and joins all its conditions, so a single
 * mismatch refuses.
 */
#include "live/execution/records.h"

#include "base/text.h"
#include "live/execution/written_time.h"

namespace quorvane {

// Side, amount and the other fields left out here only cost collisions, since equality still tells
// such records apart. An absent round hashes like an empty one.
std::size_t RecordHash::operator()(const Record& record) const {
  std::size_t seed = 0;
  const auto mix = [&](std::string_view text) {
    seed ^= std::hash<std::string_view>{}(text) + 0x9e3779b97f4a7c15U + (seed << 6) + (seed >> 2);
  };
  mix(record.binding.session);
  mix(record.order_id);
  mix(record.table_id);
  mix(record.round_id.value_or(""));
  return seed;
}

void write_record_json(const Record& record, std::string& buffer) { buffer.append(record_text(record)); }

bool is_server_order_id(std::string_view id) { return is_lower_hex(id, 32); }

bool resume_review_applies(const Record& record, const ResumeReview& review) {
  const ReconciliationOrder& order = review.order;
  const bool decided = review.version == 1 && review.authority == "operator_reviewed_resume" &&
                       !review.settlement_verified && review.can_resume && is_digits(review.review_id, 32) &&
                       is_rfc3339(review.reviewed_at);
  const bool same_identity = review.account_binding == record.binding.account &&
                             review.device_binding == record.binding.device &&
                             review.session_id == record.binding.session && order.session_id == record.binding.session;
  // A server id known from the record must match exactly, whatever its form; the format check
  // applies only when the record has none.
  const bool same_order =
      (record.server_order_id ? order.id == *record.server_order_id : is_server_order_id(order.id)) &&
      order.client_order_id == record.order_id && order.table_id == record.table_id &&
      order.round_id == record.round_id && order.side == record.side;
  // An absent recorded amount counts as 0, which the demand for a positive charge then refuses.
  // For an order of 10000, acked amounts from 0 to 10000 pass.
  const bool charged = order.amount == record.amount.value_or(0) && !record.cancel && !order.cancel &&
                       order.status == "acked" && review.charged_amount == order.amount && review.charged_amount > 0 &&
                       order.acked_amount && *order.acked_amount >= 0 && *order.acked_amount <= order.amount;
  return decided && same_identity && same_order && charged && is_rfc3339(order.updated_at);
}

}  // namespace quorvane
