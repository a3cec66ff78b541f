#include "live/execution/review_store.h"

#include <algorithm>
#include <unordered_map>

#include "live/execution/codes.h"

namespace quorvane {
namespace {

// The `updatedAt` of the order in the last resume receipt that holds each record.
std::unordered_map<Record, std::string_view, RecordHash> latest_resume_updates(const ExecutionStore& store) {
  std::unordered_map<Record, std::string_view, RecordHash> updates;
  for (const auto& receipt : store.resume_receipts()) {
    updates.insert_or_assign(receipt.value.record, receipt.value.review.order.updated_at);
  }
  return updates;
}

}  // namespace

Result<std::vector<Record>> pending_records(const ExecutionStore& store, std::string_view account,
                                            std::string_view device) {
  if (store.is_blocked()) return fail(errors::live_execution_storage_unavailable);
  const auto foreign = [&](const auto& record) {
    return record.value.binding.account != account || record.value.binding.device != device;
  };
  if (std::ranges::any_of(store.records(), foreign)) return fail(errors::live_binding_mismatch);
  std::vector<Record> pending;
  for (const auto& [name, record] : store.records()) {
    if (!store.has_no_dispatch_copy(record)) pending.push_back(record);
  }
  return pending;
}

void remove_records_with_receipts(ExecutionStore& store, const std::vector<std::size_t>& indexes, const Mover& mover) {
  std::unordered_multimap<std::string_view, std::size_t> no_dispatch_naming;
  for (std::size_t at = 0; at < store.no_dispatch_receipts().size(); ++at) {
    no_dispatch_naming.emplace(store.no_dispatch_receipts()[at].value.record_file, at);
  }
  std::unordered_multimap<Record, std::size_t, RecordHash> resume_holding;
  for (std::size_t at = 0; at < store.resume_receipts().size(); ++at) {
    resume_holding.emplace(store.resume_receipts()[at].value.record, at);
  }

  ExecutionStore::Removal removal{.records = std::vector<bool>(store.records().size()),
                                  .no_dispatch_receipts = std::vector<bool>(store.no_dispatch_receipts().size()),
                                  .resume_receipts = std::vector<bool>(store.resume_receipts().size())};
  // Without its order kept taken on the disk a record's files stay, with its receipts, for the next opening to load
  // again; they leave the memory all the same, as after a failed move.
  bool moving = true;
  const auto move_in_order = [&](auto range, const auto& receipts, std::vector<bool>& flags) {
    std::vector<std::size_t> found;
    for (auto entry = range.first; entry != range.second; ++entry) found.push_back(entry->second);
    std::ranges::sort(found);
    for (const std::size_t at : found) {
      if (flags[at]) continue;
      if (moving) mover(receipts[at].name);
      flags[at] = true;
    }
  };
  for (const std::size_t index : indexes) {
    const auto& [name, record] = store.records().at(index);
    moving = keep_order_taken(store.files(), store.folder(), record);
    move_in_order(no_dispatch_naming.equal_range(name), store.no_dispatch_receipts(), removal.no_dispatch_receipts);
    move_in_order(resume_holding.equal_range(record), store.resume_receipts(), removal.resume_receipts);
    if (moving) mover(name);
    removal.records[index] = true;
  }
  store.remove(removal);
}

void remove_record_with_receipts(ExecutionStore& store, std::size_t index, const Mover& mover) {
  remove_records_with_receipts(store, {index}, mover);
}

std::size_t archive_reviewed_records(ExecutionStore& store, std::string_view reference) {
  const auto cut_off = WrittenTime::parse(reference);
  if (!cut_off) return 0;
  auto updates = latest_resume_updates(store);
  std::vector<std::size_t> settled;
  for (std::size_t index = 0; index < store.records().size(); ++index) {
    const auto found = updates.find(store.records()[index].value);
    if (found == updates.end()) continue;
    const auto updated = WrittenTime::parse(found->second);
    if (!updated || time_between(*updated, *cut_off) < TimeSpan{.seconds = 30}) continue;
    settled.push_back(index);
    // The receipts go with this record, so an equal record later in the history has none left.
    updates.erase(found);
  }
  remove_records_with_receipts(store, settled, archive_mover(store, cut_off->compact_date()));
  return settled.size();
}

Result<std::vector<RecentResume>> recent_resumed_exposure(const ExecutionStore& store, std::string_view reference) {
  const auto now = WrittenTime::parse(reference);
  if (!now) return fail(errors::live_execution_context_invalid);
  const auto updates = latest_resume_updates(store);
  std::vector<RecentResume> entries;
  std::unordered_map<std::string_view, std::size_t> entry_of_table;
  for (const auto& [name, record] : store.records()) {
    if (record.cancel || store.has_no_dispatch_copy(record)) continue;
    const auto found = updates.find(record);
    if (found == updates.end()) return fail(errors::live_execution_reconciliation_required);
    const auto updated = WrittenTime::parse(found->second);
    if (!updated) return fail(errors::live_execution_context_invalid);
    const TimeSpan age = std::max(time_between(*updated, *now), TimeSpan{});
    if (age >= TimeSpan{.seconds = 120}) continue;

    const std::int64_t amount = record.amount.value_or(0);
    const auto [entry_at, is_new] = entry_of_table.try_emplace(record.table_id, entries.size());
    if (is_new) {
      entries.push_back({.table_id = record.table_id, .round_id = record.round_id, .total = amount, .age = age});
      continue;
    }
    RecentResume& entry = entries[entry_at->second];
    if (__builtin_add_overflow(entry.total, amount, &entry.total)) return fail(errors::live_execution_context_invalid);
    if (age < entry.age) {
      entry.round_id = record.round_id;
      entry.age = age;
    } else if (age == entry.age && !(entry.round_id && record.round_id && *entry.round_id == *record.round_id)) {
      entry.round_id.reset();
    }
  }
  return entries;
}

std::optional<std::string> review_store_error(bool blocked, bool pending) {
  if (blocked) return std::string(errors::live_execution_storage_unavailable);
  if (pending) return std::string(errors::live_execution_reconciliation_required);
  return std::nullopt;
}

std::optional<std::size_t> find_matching_record(const ExecutionStore& store, const Binding& target, std::size_t from,
                                                Duration min_age, Instant now) {
  const auto& records = store.records();
  for (std::size_t index = from; index < records.size(); ++index) {
    const auto& [name, record] = records[index];
    const Binding& binding = record.binding;
    if (binding.account != target.account || binding.device != target.device || binding.session != target.session) {
      continue;
    }
    if (store.is_named_by_receipt(name)) continue;
    const auto written = store.written_at(name);
    // A time in the future counts as too young.
    if (written && (now < *written || now - *written < min_age)) continue;
    return index;
  }
  return std::nullopt;
}

}  // namespace quorvane
