#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/clock.h"
#include "live/execution/failure.h"
#include "live/execution/records.h"
#include "platform/files.h"

// The execution store: the crash-safe record on disk of every live order, written before the order is dispatched, with
// the receipts that settle it. Its folder holds only files that are created new and never rewritten; whatever later
// happens to an order is a new receipt, or a move of its files into `quarantine` (flat) or `archive` (one folder per
// day).
namespace quorvane {

inline constexpr std::string_view store_folder_name = "native-execution-v1";
inline constexpr std::string_view lock_file_name = "execution.lock";
inline constexpr std::string_view quarantine_folder_name = "quarantine";
inline constexpr std::string_view archive_folder_name = "archive";
// One empty file per order whose record left the store, named by `taken_order_name`, so that its order id stays taken
// without the archive being read; `taken_complete_name` in it says that it covers every record moved out before.
inline constexpr std::string_view taken_folder_name = "taken";
inline constexpr std::string_view taken_complete_name = "complete";

inline constexpr std::string_view record_prefix = "unknown-";
inline constexpr std::string_view no_dispatch_prefix = "no-dispatch-";
inline constexpr std::string_view resume_prefix = "resume-";

inline constexpr std::size_t max_records = 32'768;
inline constexpr std::size_t max_no_dispatch_receipts = 32'768;
inline constexpr std::size_t max_resume_receipts = 32'768;
// Records that no receipt names; at this count the store takes no further order.
inline constexpr std::size_t max_pending_records = 16'384;
inline constexpr std::size_t max_file_bytes = 16'384;
inline constexpr std::size_t max_file_depth = 16;

// A record or receipt with the name of its file in the store folder.
template <typename T>
struct Named {
  std::string name;
  T value;

  bool operator==(const Named&) const = default;
};

// Whether the record at `index` of `records`, an index inside the list, equals `record`.
inline bool record_at_equals(const std::vector<Named<Record>>& records, std::size_t index, const Record& record) {
  return record_eq(records[index].value, record);
}

// What the store works with: the disk, the clock of the written-at times and where its failure events go.
struct StoreServices {
  Files& files;
  const Clock& clock;
  FailureSink report;
};

// True only for the prefix, a UUID in its canonical form (lower case, hyphenated) and ".json".
bool is_store_file_name(std::string_view name, std::string_view prefix);
// The prefix, a new version-4 UUID and ".json".
std::string new_store_file_name(std::string_view prefix);

// One per process, used only under its mutex. Its lists follow file-name order from the opening and then the order of
// writing; the look-ups that every order makes are kept in an index, so that they cost the same with an empty store
// as with a full one. The index grows with each file added, at the opening too, and is built again by a removal: no
// order is the one that pays for building it whole.
class ExecutionStore {
 public:
  ExecutionStore(StoreServices services, Path folder, std::string origin, std::unique_ptr<FileLock> lock);
  ExecutionStore(ExecutionStore&&) noexcept;
  ~ExecutionStore();

  // The canonical path.
  const Path& folder() const { return folder_; }
  // "https://host[:port]": every record's binding carries it.
  const std::string& origin() const { return origin_; }
  Files& files() const { return *files_; }
  const Clock& clock() const { return *clock_; }
  void report(LiveFailure failure) const;

  // Set by any refusal; nothing clears it, so the store takes no order again until the program restarts.
  bool is_blocked() const { return blocked_; }
  void block() { blocked_ = true; }

  const std::vector<Named<Record>>& records() const { return records_; }
  const std::vector<Named<NoDispatchReceipt>>& no_dispatch_receipts() const { return no_dispatch_receipts_; }
  const std::vector<Named<ResumeReceipt>>& resume_receipts() const { return resume_receipts_; }
  std::size_t receipt_count() const { return no_dispatch_receipts_.size() + resume_receipts_.size(); }
  // When this process wrote the record; nothing for records found at the opening.
  std::optional<Instant> written_at(const std::string& record_name) const;

  // Records that no receipt of either kind names.
  std::size_t pending_count() const;
  bool is_named_by_receipt(const std::string& record_name) const;
  // Some no-dispatch receipt holds a copy equal to the record.
  bool has_no_dispatch_copy(const Record& record) const;
  // Some record has this account, session and order id.
  bool holds_order(std::string_view account, std::string_view session, std::string_view order_id) const;
  // Some record that is no cancel, of this account, device and table, lies in the round (a round missing on either
  // side counts as the same round), and no no-dispatch receipt holds an equal copy of it.
  bool holds_round(std::string_view account, std::string_view device, std::string_view table_id,
                   const std::optional<std::string>& round_id) const;
  // Some record of this account, session and order id left the store, in this run or an earlier one, for the archive
  // or the quarantine. Its order went out or was refused once already, so the same order id must not be recorded and
  // sent again. A disk that cannot tell counts as having it.
  bool moved_out(std::string_view account, std::string_view session, std::string_view order_id) const;
  // Counts the order of a record as moved out for the rest of this run.
  void remember_moved_out(const Record& record);

  // The changes, made only after the file is on the disk or gone from the folder.
  void add_record(Named<Record> record, std::optional<Instant> written_at);
  void add_no_dispatch_receipt(Named<NoDispatchReceipt> receipt);
  void add_resume_receipt(Named<ResumeReceipt> receipt);
  // Flags by index over each list, in one pass however many go.
  struct Removal {
    std::vector<bool> records;
    std::vector<bool> no_dispatch_receipts;
    std::vector<bool> resume_receipts;
  };
  void remove(const Removal& removal);

 private:
  class Index;
  const Index& index() const;

  Files* files_;
  const Clock* clock_;
  FailureSink report_;
  Path folder_;
  std::string origin_;
  std::unique_ptr<FileLock> lock_;
  bool blocked_ = false;
  std::vector<Named<Record>> records_;
  std::vector<Named<NoDispatchReceipt>> no_dispatch_receipts_;
  std::vector<Named<ResumeReceipt>> resume_receipts_;
  std::unordered_map<std::string, Instant> written_at_;
  // Account, session and order id of each record removed in this run or found in the archive or the quarantine at the
  // opening, joined by a NUL that none of them holds.
  std::unordered_set<std::string> moved_out_;
  // Kept up with every addition; built again by a removal.
  std::unique_ptr<Index> index_;
};

// Opens the store in `data_folder`, checks every file in it and moves each bad one into `quarantine`; run once, by
// setup. Fails with "live_execution_storage_unavailable" after reporting why; the program then runs without a store.
Result<ExecutionStore> open_execution_store(StoreServices services, const Path& data_folder, std::string origin);

// Reports the failure of a step outside a store ("live_store", the stage, the error's kind or else the stage, and
// the field `os`) and gives "live_execution_storage_unavailable".
std::string store_error(const FailureSink& report, std::string_view stage, const std::optional<IoError>& error);
// A folder entry whose name is not valid text: `store_error` with the stage "file_name".
std::string store_file_name_error(const FailureSink& report);
// A folder entry that could not be read once the listing had begun: `store_error` with the stage "dir_entry".
std::string store_dir_entry_error(const FailureSink& report, const IoError& error);

// Blocks the store and reports the refusal with the fields `os`, `records` and `receipts`; gives `code`.
std::string refuse_in_store(ExecutionStore& store, std::string_view stage, std::string_view reason,
                            std::optional<int> os_code, std::string_view code);
// The same for a failed write: the reason is the error's kind, or `label` without an error.
std::string store_io_refusal(ExecutionStore& store, std::string_view stage, std::string_view label,
                             const std::optional<IoError>& error);

// Moves one store file out of the folder, under the same name; false when it stays. Never onto an existing file.
using Mover = std::function<bool(const std::string& file_name)>;
bool move_to_quarantine(Files& files, const Path& folder, const std::string& file_name);
// Into the folder of `day` ("%Y%m%d") under `archive`.
bool move_to_archive(Files& files, const Path& folder, const std::string& day, const std::string& file_name);
Mover quarantine_mover(const ExecutionStore& store);
// The name in `taken` of the order of this account, session and order id: a name-based UUID of the three.
std::string taken_order_name(std::string_view account, std::string_view session, std::string_view order_id);
// Leaves the record's order taken on the disk before its file leaves the store; false when that could not be done,
// and then the file must stay.
bool keep_order_taken(Files& files, const Path& folder, const Record& record);
Mover archive_mover(const ExecutionStore& store, std::string day);

}  // namespace quorvane
