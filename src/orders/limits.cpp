#include "orders/limits.h"

#include <algorithm>
#include <limits>
#include <ranges>
#include <unordered_set>

#include "orders/codes.h"

namespace quorvane {
namespace {

constexpr std::int64_t max_report_amount = 1'000'000'000;
constexpr std::size_t max_report_code = 32;

// Elapsed time that counts an instant ahead of `now` as none.
Duration elapsed(Instant since, Instant now) { return since <= now ? now - since : Duration::zero(); }

Result<> halt(Arming& arming, std::string_view code) {
  arming.halt_code = code;
  return fail(code);
}

std::optional<std::int64_t> checked_add(std::int64_t left, std::int64_t right) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(left, right, &sum)) return std::nullopt;
  return sum;
}

std::int64_t saturating_add(std::int64_t left, std::int64_t right) {
  return checked_add(left, right).value_or(std::numeric_limits<std::int64_t>::max());
}

void drop_old_dispatch_times(Arming& arming, Instant now) {
  while (!arming.dispatch_times.empty() && elapsed(arming.dispatch_times.front(), now) > rate_window) {
    arming.dispatch_times.pop_front();
  }
}

bool table_in_history(const Arming& arming, const std::string& table_id) {
  return std::ranges::any_of(arming.table_history, [&](const TableUse& use) { return use.table_id == table_id; });
}

// Every table in play counts at least one full bet; the order's own table at least its charge.
Result<> check_round_exposure(const Arming& arming, const std::string& table_id, std::int64_t charge) {
  std::unordered_set<std::string_view> tables;
  for (const TableUse& use : arming.table_history) tables.insert(use.table_id);
  for (const auto& [table, exposure] : arming.round_exposure) tables.insert(table);
  tables.insert(table_id);
  std::int64_t sum = 0;
  for (const std::string_view table : tables) {
    std::int64_t counted = arming.per_bet;
    if (const auto found = arming.round_exposure.find(std::string(table)); found != arming.round_exposure.end()) {
      counted = std::max(counted, found->second.amount);
    }
    if (table == table_id) counted = std::max(counted, charge);
    const std::optional<std::int64_t> added = checked_add(sum, counted);
    if (!added || *added > arming.max_round_exposure) return fail(errors::live_cap_exposure);
    sum = *added;
  }
  return {};
}

Result<std::int64_t> check_money_caps(const Arming& arming, const OrderRequest& order, std::int64_t tie_amount) {
  const std::int64_t amount = order.amount.value_or(0);
  if (amount > arming.per_bet || tie_amount > arming.per_bet) return fail(errors::live_cap_per_bet);
  const std::optional<std::int64_t> charge = checked_add(amount, tie_amount);
  if (!charge) return fail(errors::live_cap_per_bet);
  const std::optional<std::int64_t> session = checked_add(arming.session_charged, *charge);
  if (!session || (arming.per_session != 0 && *session > arming.per_session)) {
    return fail(errors::live_cap_per_session);
  }
  const std::optional<std::int64_t> day = checked_add(arming.day_charged, *charge);
  if (!day || (arming.per_day != 0 && *day > arming.per_day)) return fail(errors::live_cap_per_day);
  if (!table_in_history(arming, order.table_id) && arming.table_history.size() >= arming.max_tables) {
    return fail(errors::live_cap_tables);
  }
  TRY(check_round_exposure(arming, order.table_id, *charge));
  return *charge;
}

// A stake above one bet would be forgotten by the exposure check of the next order, which counts each table at one
// bet: it is kept as the exposure of its table's round instead.
void enter_round_exposure(Arming& arming, const OrderRequest& order, OrderTicket& ticket, Instant now) {
  if (ticket.charge <= arming.per_bet) return;
  RoundExposure& exposure = arming.round_exposure[order.table_id];
  const bool same_round = exposure.amount > 0 && exposure.round_id == order.round_id;
  exposure = {.round_id = order.round_id,
              .at = now,
              .amount = same_round ? saturating_add(exposure.amount, ticket.charge) : ticket.charge};
  ticket.exposure = ticket.charge;
  ticket.exposure_table = order.table_id;
  ticket.exposure_round = order.round_id;
}

// Takes `amount` of what the ticket entered off its table's round, if that round is still the one in the entry.
void withdraw_round_exposure(Arming& arming, OrderTicket& ticket, std::int64_t amount) {
  amount = std::min(amount, ticket.exposure);
  if (amount <= 0) return;
  ticket.exposure -= amount;
  const auto found = arming.round_exposure.find(ticket.exposure_table);
  if (found == arming.round_exposure.end() || found->second.round_id != ticket.exposure_round) return;
  found->second.amount -= std::min(found->second.amount, amount);
  if (found->second.amount == 0) arming.round_exposure.erase(found);
}

void commit_charge(Arming& arming, const OrderRequest& order, OrderTicket& ticket, Instant now) {
  arming.session_charged += ticket.charge;
  arming.day_charged += ticket.charge;
  ++arming.open_orders[order.table_id];
  const auto use = std::ranges::find(arming.table_history, order.table_id, &TableUse::table_id);
  if (use != arming.table_history.end()) {
    use->round_id = order.round_id;
    use->used_at = now;
  } else {
    arming.table_history.push_back({.table_id = order.table_id, .round_id = order.round_id, .used_at = now});
  }
  enter_round_exposure(arming, order, ticket, now);
}

// 1 to 32 letters, digits, '-' and '_'.
bool is_report_code(std::string_view code) { return is_order_id(code, max_report_code); }

}  // namespace

bool is_arm_limit_code(std::string_view code) {
  return code == errors::live_loss_limit || code == errors::live_arm_expired || code == errors::live_balance_floor ||
         code == errors::live_vendor_rejects;
}

Result<> check_arming(Arming& arming, Instant now) {
  if (arming.halt_code) return fail(*arming.halt_code);
  if (arming.day_end && now >= *arming.day_end) {
    arming.day_charged = 0;
    while (now >= *arming.day_end) {
      *arming.day_end += accounting_day;
      ++arming.day_index;
    }
  }
  if (whole_seconds(elapsed(arming.last_activity, now)) >= whole_seconds(arming_idle_limit)) {
    return halt(arming, errors::live_arm_expired);
  }
  if (arming.loss_limit > 0 && arming.realized_profit <= -arming.loss_limit)
    return halt(arming, errors::live_loss_limit);
  if (arming.balance_floor > 0 && arming.balance && *arming.balance <= arming.balance_floor) {
    return halt(arming, errors::live_balance_floor);
  }
  return {};
}

Result<OrderTicket> check_order_caps(Arming& arming, const OrderRequest& order, std::int64_t tie_amount, Instant now) {
  TRY(check_arming(arming, now));
  drop_old_dispatch_times(arming, now);
  if (arming.dispatch_times.size() >= max_orders_per_rate_window) return fail(errors::live_rate_limited);
  prune_table_history(arming, now);

  OrderTicket ticket{.day_index = arming.day_index, .cancel = order.cancels()};
  if (!ticket.cancel) ticket.charge = TRY(check_money_caps(arming, order, tie_amount));

  ticket.dispatch_at = now;
  if (!arming.dispatch_times.empty()) ticket.dispatch_at = std::max(now, arming.dispatch_times.back() + order_spacing);
  ticket.wait = ticket.dispatch_at - now;
  if (ticket.wait > max_queue_wait) return fail(errors::live_queue_full);
  if (ticket.wait > std::chrono::milliseconds(order_window_ms(order))) return fail(errors::live_bet_window_closed);

  if (!ticket.cancel) commit_charge(arming, order, ticket, now);
  arming.dispatch_times.push_back(ticket.dispatch_at);
  arming.last_activity = now;
  return ticket;
}

Result<OrderTicket> check_order_caps_with_tie(Arming& arming, const OrderRequest& order, std::int64_t tie_amount,
                                              Instant now) {
  if (tie_amount < 1 || order.cancels()) return fail(errors::live_invalid_order);
  return check_order_caps(arming, order, tie_amount, now);
}

void prune_pending_orders(Arming& arming, Instant now) {
  std::erase_if(arming.pending_orders,
                [&](const AwaitedOrder& pending) { return elapsed(pending.remembered_at, now) >= pending_order_life; });
}

void remember_pending_order(Arming& arming, const OrderRequest& order, const OrderTicket& ticket, Instant now) {
  prune_pending_orders(arming, now);
  std::erase_if(arming.pending_orders, [&](const AwaitedOrder& pending) { return pending.order_id == order.order_id; });
  if (arming.pending_orders.size() >= max_pending_orders) arming.pending_orders.pop_front();
  arming.pending_orders.push_back(
      {.order_id = order.order_id, .table_id = order.table_id, .remembered_at = now, .ticket = ticket});
}

void return_ticket(Arming& arming, const OrderTicket& ticket, const std::string& table_id) {
  auto& times = arming.dispatch_times;
  if (const auto slot = std::ranges::find(times | std::views::reverse, ticket.dispatch_at);
      slot != (times | std::views::reverse).end()) {
    times.erase(std::next(slot).base());
  }
  if (ticket.cancel) return;
  arming.session_charged -= ticket.charge;
  if (ticket.day_index == arming.day_index) arming.day_charged -= ticket.charge;
  OrderTicket entered = ticket;
  withdraw_round_exposure(arming, entered, entered.exposure);
  const auto open = arming.open_orders.find(table_id);
  if (open != arming.open_orders.end() && open->second > 1) {
    --open->second;
    return;
  }
  if (open != arming.open_orders.end()) arming.open_orders.erase(open);
  std::erase_if(arming.table_history, [&](const TableUse& use) { return use.table_id == table_id; });
}

void release_order_charge(Arming& arming, const OrderTicket& ticket, const OrderRequest& order) {
  std::erase_if(arming.pending_orders, [&](const AwaitedOrder& pending) {
    return pending.order_id == order.order_id && pending.ticket.dispatch_at == ticket.dispatch_at;
  });
  return_ticket(arming, ticket, order.table_id);
}

void release_tie_charge(Arming& arming, OrderTicket& ticket, std::int64_t tie_amount) {
  if (tie_amount < 1 || ticket.cancel || ticket.charge < tie_amount) return;
  arming.session_charged -= tie_amount;
  ticket.charge -= tie_amount;
  if (ticket.day_index == arming.day_index) arming.day_charged -= tie_amount;
  withdraw_round_exposure(arming, ticket, tie_amount);
}

Result<const Binding*> match_arming(const Arming& arming, std::string_view session_id, std::string_view binding_id) {
  if (!arming.binding) return fail(errors::live_binding_required);
  if (arming.binding->session != session_id || arming.binding->execution != binding_id) {
    return fail(errors::live_binding_mismatch);
  }
  return &*arming.binding;
}

std::string halt_vendor_rejects(Arming& arming) {
  arming.halt_code = errors::live_vendor_rejects;
  return std::string(errors::live_vendor_rejects);
}

Result<> apply_arm_report(Arming& arming, const ArmReport& report, Instant now) {
  if (report.code && !is_report_code(*report.code)) return fail(errors::live_invalid_order);
  if (report.real_profit && (*report.real_profit < -max_report_amount || *report.real_profit > max_report_amount)) {
    return fail(errors::live_invalid_order);
  }
  if (report.balance && (*report.balance < 0 || *report.balance > max_report_amount)) {
    return fail(errors::live_invalid_order);
  }
  if (report.balance) arming.balance = report.balance;
  if (report.real_profit) arming.realized_profit = *report.real_profit;
  if (report.ack == "accepted") {
    arming.consecutive_rejects = 0;
  } else if (report.ack == "rejected") {
    if (arming.consecutive_rejects < std::numeric_limits<std::uint32_t>::max()) ++arming.consecutive_rejects;
    const bool streak = arming.reject_streak > 0 && arming.consecutive_rejects >= arming.reject_streak;
    // A halt found before stays the answer: the gate below gives it.
    if ((report.code == vendor_halt_code || streak) && !arming.halt_code) return fail(halt_vendor_rejects(arming));
  } else if (report.ack) {
    return fail(errors::live_invalid_order);
  }
  TRY(check_arming(arming, now));
  arming.last_activity = now;
  return {};
}

}  // namespace quorvane
