#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "live/execution/store.h"
#include "live/execution/written_time.h"

// What the reviews of unsettled orders do with the store, always under its mutex. None of these blocks the store or
// reports anything; moves that fail leave the file behind for the next opening to check again.
namespace quorvane {

// The records that no no-dispatch receipt settles, in history order; a resume receipt does not settle a record
// here. Fails when the store is blocked, and with "live_binding_mismatch" when it holds any record of another account
// or device, which this review must not judge.
Result<std::vector<Record>> pending_records(const ExecutionStore& store, std::string_view account,
                                            std::string_view device);

// Keeps the record's order taken on the disk, then moves the record's no-dispatch receipts (those naming its file), its
// resume receipts (those holding an equal copy) and its own file with `mover`, and drops them all from the store,
// whatever the mover answers. When the order cannot be kept taken nothing is moved.
void remove_record_with_receipts(ExecutionStore& store, std::size_t index, const Mover& mover);
// The same for several records at once, in ascending order of their indexes.
void remove_records_with_receipts(ExecutionStore& store, const std::vector<std::size_t>& indexes, const Mover& mover);

// Archives every record whose latest resume receipt tells of an order updated 30 s or more before `reference`, into
// the day folder of `reference` in its own offset. Gives how many; 0 when `reference` is no RFC 3339 time.
std::size_t archive_reviewed_records(ExecutionStore& store, std::string_view reference);

// The orders of one table resumed less than 120 s before the reference time.
struct RecentResume {
  std::string table_id;
  // Of the most recently updated order; none when two as recent disagree.
  std::optional<std::string> round_id;
  std::int64_t total = 0;
  TimeSpan age;
};

// Over the dispatched orders that are no cancels: fails with "live_execution_reconciliation_required" for one that was
// never reviewed, and with "live_execution_context_invalid" for a time that does not read or a total that overflows.
Result<std::vector<RecentResume>> recent_resumed_exposure(const ExecutionStore& store, std::string_view reference);

// The store's answer to a review: "live_execution_storage_unavailable" when blocked, else
// "live_execution_reconciliation_required" when a record is still pending, else nothing.
std::optional<std::string> review_store_error(bool blocked, bool pending);

// The next record from `from` on that the background review may ask about: of the target's account, device and
// session, named by no receipt, and not written by this process less than `min_age` before `now`.
std::optional<std::size_t> find_matching_record(const ExecutionStore& store, const Binding& target, std::size_t from,
                                                Duration min_age, Instant now);

}  // namespace quorvane
