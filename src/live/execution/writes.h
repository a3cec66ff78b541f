#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "live/execution/records.h"
#include "live/execution/store.h"

// The three files written into the store, each under its mutex. A file is created new, written whole and flushed with
// its folder entry before the store takes it in; it is never rewritten. Any failure blocks the store, reports
// "live_store" with the writer's stage and answers "live_execution_storage_unavailable"; the store in memory is then
// unchanged but for the block.
namespace quorvane {

// What the store records of an order.
struct StoreOrder {
  std::string order_id;
  std::string table_id;
  std::optional<std::string> round_id;
  std::optional<std::string> side;
  std::optional<std::int64_t> amount;
  bool cancel = false;
};

// Records the order just before it is dispatched.
Result<Named<Record>> write_order_record(ExecutionStore& store, const Binding& binding, const StoreOrder& order,
                                         std::optional<std::string> server_order_id);

// Settles a recorded order that was not dispatched after all; `reason` is "live_arm_expired" or
// "live_bet_window_closed". Also refuses, blocking the store, a receipt that does not fit: another reason, 32,768
// receipts held, a record that the store does not hold as given, or a second receipt for it.
Result<> write_no_dispatch_receipt(ExecutionStore& store, const Named<Record>& record, std::string_view reason);

// Settles the record at `index` of the history, which the server's review lets resume.
Result<> write_resume_receipt(ExecutionStore& store, std::size_t index, const Record& record,
                              const ResumeReview& review);

}  // namespace quorvane
