#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/result.h"
#include "live/execution/store.h"
#include "live/execution/writes.h"

// What the order path asks of the store: whether it takes orders, whether it agrees to this one, the record written
// before dispatch, and the last guard before the page is touched. Where the live state's mutex is needed too, the
// caller takes it before the store's.
namespace quorvane {

// The store under its mutex, which is held as long as this lives.
class LockedStore {
 public:
  ExecutionStore& operator*() const { return *store_; }
  ExecutionStore* operator->() const { return store_; }

 private:
  friend class SharedStore;
  LockedStore(std::unique_lock<std::mutex> lock, ExecutionStore* store) : lock_(std::move(lock)), store_(store) {}

  std::unique_lock<std::mutex> lock_;
  ExecutionStore* store_;
};

// The live session's store, shared by the tasks that use it: absent when it failed to open.
class SharedStore {
 public:
  // Absent: every use is refused and reported there.
  explicit SharedStore(FailureSink report);
  explicit SharedStore(ExecutionStore store, FailureSink report);

  bool is_open() const { return guarded_ != nullptr; }
  // Waits for the mutex; an absent store reports "live_store" / "use" / "not_open" and fails with
  // "live_execution_storage_unavailable".
  Result<LockedStore> lock() const;

 private:
  struct Guarded {
    explicit Guarded(ExecutionStore opened) : store(std::move(opened)) {}
    std::mutex mutex;
    ExecutionStore store;
  };

  std::shared_ptr<Guarded> guarded_;
  FailureSink report_;
};

inline Result<LockedStore> lock_execution_store(const SharedStore& shared) { return shared.lock(); }

// The store as setup hands it to the live session: opened in `data_folder`, or absent for the whole run when the
// opening failed, which it has reported.
SharedStore open_shared_store(const StoreServices& services, const Path& data_folder, std::string origin);

// Whether the store takes orders at all: not while blocked ("live_execution_storage_unavailable"), with 32,768
// records ("live_execution_history_full") or with 16,384 records waiting for a receipt
// ("live_execution_reconciliation_required"). None of these reports anything or blocks the store.
Result<> check_store_ready(const ExecutionStore& store);
Result<> store_ready(const SharedStore& shared);

// Whether the store agrees to record an order under this binding, `added` being the records about to be written.
// Another origin, a history that would pass 32,768 and an order id already held for the account and session block
// the store ("live_execution_reconciliation_required"); an order on a table and round that already has a dispatched
// order of the account and device is only answered "live_round_already_dispatched", and an order id that an archived
// or set-aside record took only "live_order_id_taken".
Result<> check_dispatch(ExecutionStore& store, const Binding& binding, const StoreOrder& order, std::size_t added);

// The arming's binding, or null without one.
Result<Named<Record>> record_before_dispatch(const SharedStore& shared, const Binding* arming_binding,
                                             const StoreOrder& order, std::optional<std::string> server_order_id);

// The arming check at an instant: nothing when it passes, else its halt code.
using ArmingCheck = std::function<std::optional<std::string>(Instant now)>;

// The guard between recording an order and acting on the page. Passes when the order may go. A changed binding
// blocks the store ("live_binding_mismatch"); a closed bet window or an expired arming leaves a no-dispatch receipt
// and answers with its reason; another halt code is answered without a receipt.
Result<> record_not_dispatched(const SharedStore& shared, const Binding* arming_binding,
                               const ArmingCheck& check_arming, const Named<Record>& recorded, Instant deadline,
                               Instant now);

// A stored record of the binding's account and session has this order id.
bool find_same_order_record(const ExecutionStore& store, const Binding& binding, std::string_view order_id);
// Refuses, with "live_order_id_taken" and without blocking the store, an order id of the binding's account and session
// whose record was archived or set aside in this run or an earlier one.
Result<> check_order_id_free(const ExecutionStore& store, const Binding& binding, std::string_view order_id);
// A stored dispatched order of the binding's account and device covers the order's table and round.
bool find_same_round_record(const ExecutionStore& store, const Binding& binding, const StoreOrder& order);

// An execution context from the server failed `check`: reports "live_context" with the stage and the check as the
// reason, keeps the check for the arming command to tell, and gives "live_execution_context_invalid".
std::string record_context_invalid(const FailureSink& report, std::string_view stage, std::string_view check);
// The check kept by the last `record_context_invalid` that nobody took yet; taking it empties the slot.
std::optional<std::string> take_last_context_check();

}  // namespace quorvane
