/*
 * Decides whether an order may be recorded and then sent, and keeps the store's account of it
 * ahead of the page. `record_before_dispatch` checks and writes under one lock;
 * `record_not_dispatched` later takes that record, locks again, and lets the order through or
 * refuses it. Refusals through `refuse_in_store` block the store for later orders, while plain
 * ones leave it as it was. The last failed context check lives apart, in a process-wide slot with
 * its own mutex.
 */
#include "live/execution/dispatch.h"

#include "live/execution/codes.h"

namespace quorvane {
namespace {

std::mutex context_check_mutex;
std::optional<std::string> last_context_check;

}  // namespace

SharedStore::SharedStore(FailureSink report) : report_(std::move(report)) {}

SharedStore::SharedStore(ExecutionStore store, FailureSink report)
    : guarded_(std::make_shared<Guarded>(std::move(store))), report_(std::move(report)) {}

Result<LockedStore> SharedStore::lock() const {
  if (!guarded_) {
    if (report_) report_({.flow = "live_store", .stage = "use", .reason = "not_open"});
    return fail(errors::live_execution_storage_unavailable);
  }
  // The result points into `guarded_` without sharing its ownership, so some copy of this
  // `SharedStore` must outlive it.
  return LockedStore(std::unique_lock(guarded_->mutex), &guarded_->store);
}

SharedStore open_shared_store(const StoreServices& services, const Path& data_folder, std::string origin) {
  auto store = open_execution_store(services, data_folder, std::move(origin));
  if (!store) return SharedStore(services.report);
  return SharedStore(std::move(*store), services.report);
}

Result<> check_store_ready(const ExecutionStore& store) {
  if (store.is_blocked()) return fail(errors::live_execution_storage_unavailable);
  if (store.records().size() >= max_records) return fail(errors::live_execution_history_full);
  if (store.pending_count() >= max_pending_records) return fail(errors::live_execution_reconciliation_required);
  return {};
}

Result<> store_ready(const SharedStore& shared) {
  const LockedStore store = TRY(shared.lock());
  return check_store_ready(*store);
}

bool find_same_order_record(const ExecutionStore& store, const Binding& binding, std::string_view order_id) {
  return store.holds_order(binding.account, binding.session, order_id);
}

Result<> check_order_id_free(const ExecutionStore& store, const Binding& binding, std::string_view order_id) {
  if (!store.moved_out(binding.account, binding.session, order_id)) return {};
  // Nothing is wrong with the store: a resend of an old order is refused alone.
  store.report({.flow = "live_store",
                .stage = "check_dispatch",
                .reason = "moved_out_order",
                .fields = {{"records", store.records().size()}}});
  return fail(errors::live_order_id_taken);
}

bool find_same_round_record(const ExecutionStore& store, const Binding& binding, const StoreOrder& order) {
  return store.holds_round(binding.account, binding.device, order.table_id, order.round_id);
}

Result<> check_dispatch(ExecutionStore& store, const Binding& binding, const StoreOrder& order, std::size_t added) {
  // Comes first so that a blocked or full store answers without a new report.
  TRY(check_store_ready(store));
  const auto refuse = [&](std::string_view reason) {
    return fail(
        refuse_in_store(store, "check_dispatch", reason, std::nullopt, errors::live_execution_reconciliation_required));
  };
  if (binding.origin != store.origin()) return refuse("origin_mismatch");
  // One more record always fits after the check above: 32,767 + 1 is 32,768. Only a larger `added`
  // can fail here, as 32,767 + 2 does.
  if (store.records().size() + added > max_records) return refuse("history_full");
  if (find_same_order_record(store, binding, order.order_id)) return refuse("duplicate_order");
  TRY(check_order_id_free(store, binding, order.order_id));
  // A cancel may share its table and round with a stored order; the id rules above still bind it.
  if (!order.cancel && find_same_round_record(store, binding, order)) {
    return fail(errors::live_round_already_dispatched);
  }
  return {};
}

Result<Named<Record>> record_before_dispatch(const SharedStore& shared, const Binding* arming_binding,
                                             const StoreOrder& order, std::optional<std::string> server_order_id) {
  if (!arming_binding) return fail(errors::live_binding_required);
  // Held until the record is written, so two orders for one round cannot both pass the check.
  const LockedStore store = TRY(shared.lock());
  TRY(check_dispatch(*store, *arming_binding, order, 1));
  return write_order_record(*store, *arming_binding, order, std::move(server_order_id));
}

Result<> record_not_dispatched(const SharedStore& shared, const Binding* arming_binding,
                               const ArmingCheck& check_arming, const Named<Record>& recorded, Instant deadline,
                               Instant now) {
  const LockedStore store = TRY(shared.lock());
  // Tested before the deadline, so an order under a changed binding gets no receipt even when it
  // is late.
  if (!arming_binding || !binding_eq(*arming_binding, recorded.value.binding)) {
    return fail(
        refuse_in_store(*store, "pre_dispatch", "binding_mismatch", std::nullopt, errors::live_binding_mismatch));
  }
  std::string reason;
  // The deadline itself is already too late, and a late order never reaches `check_arming`. That
  // callback runs under the store's mutex, so it must not lock this store again.
  if (now >= deadline) {
    reason = errors::live_bet_window_closed;
  } else if (auto halt = check_arming(now); halt && *halt == errors::live_arm_expired) {
    reason = std::move(*halt);
  } else if (halt) {
    return fail(std::move(*halt));
  } else if (store->is_blocked()) {
    return fail(errors::live_execution_storage_unavailable);
  } else {
    return {};
  }
  // If the receipt cannot be written, that failure is returned in place of `reason`.
  TRY(write_no_dispatch_receipt(*store, recorded, reason));
  return fail(std::move(reason));
}

std::string record_context_invalid(const FailureSink& report, std::string_view stage, std::string_view check) {
  {
    const std::scoped_lock guard(context_check_mutex);
    last_context_check = std::string(check);
  }
  if (report) report({.flow = "live_context", .stage = std::string(stage), .reason = std::string(check)});
  return std::string(errors::live_execution_context_invalid);
}

std::optional<std::string> take_last_context_check() {
  const std::scoped_lock guard(context_check_mutex);
  return std::exchange(last_context_check, std::nullopt);
}

}  // namespace quorvane
