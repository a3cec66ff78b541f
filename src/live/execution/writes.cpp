#include "live/execution/writes.h"

#include <algorithm>

#include "live/execution/codes.h"

namespace quorvane {
namespace {

// Gives the new file's name once `text` is on the disk.
Result<std::string> write_store_file(ExecutionStore& store, std::string_view stage, std::string_view prefix,
                                     const std::string& text) {
  std::string name = new_store_file_name(prefix);
  if (text.size() > max_file_bytes) return fail(store_io_refusal(store, stage, "too_big", std::nullopt));
  if (auto created = store.files().create_flushed(store.folder() / name, text); !created) {
    return fail(store_io_refusal(store, stage, "", created.error()));
  }
  return name;
}

}  // namespace

Result<Named<Record>> write_order_record(ExecutionStore& store, const Binding& binding, const StoreOrder& order,
                                         std::optional<std::string> server_order_id) {
  Record record{.binding = binding,
                .order_id = order.order_id,
                .server_order_id = std::move(server_order_id),
                .table_id = order.table_id,
                .round_id = order.round_id,
                .side = order.side,
                .amount = order.amount,
                .cancel = order.cancel};
  std::string text;
  text.reserve(128);
  write_record_json(record, text);
  std::string name = TRY(write_store_file(store, "record", record_prefix, text));
  Named<Record> written{std::move(name), std::move(record)};
  store.add_record(written, store.clock().now());
  return written;
}

Result<> write_no_dispatch_receipt(ExecutionStore& store, const Named<Record>& record, std::string_view reason) {
  if (store.is_blocked()) return fail(errors::live_execution_storage_unavailable);
  const auto refuse = [&](std::string_view why) {
    return fail(refuse_in_store(store, "no_dispatch", why, std::nullopt, errors::live_execution_storage_unavailable));
  };
  const auto& records = store.records();
  const auto found = std::ranges::find(records, record.name, &Named<Record>::name);
  if (reason != errors::live_arm_expired && reason != errors::live_bet_window_closed) return refuse("receipt_reason");
  if (store.no_dispatch_receipts().size() >= max_no_dispatch_receipts) return refuse("receipts_full");
  if (found == records.end() || !record_eq(found->value, record.value)) return refuse("record_mismatch");
  const auto names_it = [&](const auto& receipt) { return receipt.value.record_file == record.name; };
  if (std::ranges::any_of(store.no_dispatch_receipts(), names_it)) return refuse("receipt_duplicate");

  NoDispatchReceipt receipt{.reason = std::string(reason), .record_file = record.name, .record = record.value};
  std::string name = TRY(write_store_file(store, "no_dispatch", no_dispatch_prefix, record_text(receipt)));
  store.add_no_dispatch_receipt({std::move(name), std::move(receipt)});
  return {};
}

Result<> write_resume_receipt(ExecutionStore& store, std::size_t index, const Record& record,
                              const ResumeReview& review) {
  ResumeReceipt receipt{.record_file = store.records().at(index).name, .record = record, .review = review};
  std::string name = TRY(write_store_file(store, "resume_receipt", resume_prefix, record_text(receipt)));
  store.add_resume_receipt({std::move(name), std::move(receipt)});
  return {};
}

}  // namespace quorvane
