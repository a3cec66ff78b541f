#include "live/execution/store.h"

#include <unordered_set>

#include "base/ids.h"
#include "live/execution/codes.h"

namespace quorvane {
namespace {

// Joins texts so that no two lists of texts give the same key.
template <typename... Texts>
std::string key_of(const Texts&... texts) {
  std::string key;
  ((key.append(std::to_string(std::string_view(texts).size())).append(":").append(texts)), ...);
  return key;
}

}  // namespace

class ExecutionStore::Index {
 public:
  explicit Index(const ExecutionStore& store) {
    for (const auto& record : store.records_) add_record(record);
    for (const auto& receipt : store.no_dispatch_receipts_) add_no_dispatch_receipt(receipt.value);
    for (const auto& receipt : store.resume_receipts_) add_receipt_name(receipt.value.record_file);
  }

  void add_record(const Named<Record>& record) {
    record_names_.insert(record.name);
    if (!receipts_naming_.contains(record.name)) ++pending_;
    ++orders_[order_key(record.value.binding.account, record.value.binding.session, record.value.order_id)];
    Coverage& coverage = coverage_[record.value];
    ++coverage.records;
    if (coverage.receipts == 0) count_round(record.value, 1);
  }

  void add_no_dispatch_receipt(const NoDispatchReceipt& receipt) {
    add_receipt_name(receipt.record_file);
    Coverage& coverage = coverage_[receipt.record];
    if (coverage.receipts++ == 0) count_round(receipt.record, -static_cast<std::ptrdiff_t>(coverage.records));
  }

  void add_receipt_name(const std::string& record_file) {
    if (receipts_naming_[record_file]++ == 0 && record_names_.contains(record_file)) --pending_;
  }

  std::size_t pending() const { return pending_; }

  bool is_named_by_receipt(const std::string& record_name) const { return receipts_naming_.contains(record_name); }

  bool has_no_dispatch_copy(const Record& record) const {
    const auto found = coverage_.find(record);
    return found != coverage_.end() && found->second.receipts > 0;
  }

  bool holds_order(std::string_view account, std::string_view session, std::string_view order_id) const {
    return orders_.contains(order_key(account, session, order_id));
  }

  bool holds_round(std::string_view account, std::string_view device, std::string_view table_id,
                   const std::optional<std::string>& round_id) const {
    const auto found = rounds_.find(key_of(account, device, table_id));
    if (found == rounds_.end()) return false;
    const Rounds& rounds = found->second;
    if (!round_id) return rounds.all > 0;
    const auto in_round = rounds.by_round.find(*round_id);
    return rounds.without_round > 0 || (in_round != rounds.by_round.end() && in_round->second > 0);
  }

 private:
  struct Coverage {
    std::size_t records = 0;
    // No-dispatch receipts that hold an equal copy.
    std::size_t receipts = 0;
  };

  // Uncovered records that are no cancel, of one account, device and table.
  struct Rounds {
    std::size_t all = 0;
    std::size_t without_round = 0;
    std::unordered_map<std::string, std::size_t> by_round;
  };

  static std::string order_key(std::string_view account, std::string_view session, std::string_view order_id) {
    return key_of(account, session, order_id);
  }

  void count_round(const Record& record, std::ptrdiff_t change) {
    if (record.cancel || change == 0) return;
    Rounds& rounds = rounds_[key_of(record.binding.account, record.binding.device, record.table_id)];
    rounds.all += change;
    (record.round_id ? rounds.by_round[*record.round_id] : rounds.without_round) += change;
  }

  std::unordered_set<std::string> record_names_;
  std::unordered_map<std::string, std::size_t> receipts_naming_;
  std::size_t pending_ = 0;
  std::unordered_map<std::string, std::size_t> orders_;
  std::unordered_map<Record, Coverage, RecordHash> coverage_;
  std::unordered_map<std::string, Rounds> rounds_;
};

bool is_store_file_name(std::string_view name, std::string_view prefix) {
  constexpr std::string_view extension = ".json";
  if (!name.starts_with(prefix) || !name.ends_with(extension)) return false;
  if (name.size() < prefix.size() + extension.size()) return false;
  return is_canonical_uuid(name.substr(prefix.size(), name.size() - prefix.size() - extension.size()));
}

std::string new_store_file_name(std::string_view prefix) { return std::string(prefix) + new_uuid() + ".json"; }

ExecutionStore::ExecutionStore(StoreServices services, Path folder, std::string origin, std::unique_ptr<FileLock> lock)
    : files_(&services.files),
      clock_(&services.clock),
      report_(std::move(services.report)),
      folder_(std::move(folder)),
      origin_(std::move(origin)),
      lock_(std::move(lock)) {}

ExecutionStore::ExecutionStore(ExecutionStore&&) noexcept = default;
ExecutionStore::~ExecutionStore() = default;

void ExecutionStore::report(LiveFailure failure) const {
  if (report_) report_(std::move(failure));
}

std::optional<Instant> ExecutionStore::written_at(const std::string& record_name) const {
  const auto found = written_at_.find(record_name);
  if (found == written_at_.end()) return std::nullopt;
  return found->second;
}

const ExecutionStore::Index& ExecutionStore::index() const {
  if (!index_) index_ = std::make_unique<Index>(*this);
  return *index_;
}

std::size_t ExecutionStore::pending_count() const { return index().pending(); }

bool ExecutionStore::is_named_by_receipt(const std::string& record_name) const {
  return index().is_named_by_receipt(record_name);
}

bool ExecutionStore::has_no_dispatch_copy(const Record& record) const { return index().has_no_dispatch_copy(record); }

bool ExecutionStore::holds_order(std::string_view account, std::string_view session, std::string_view order_id) const {
  return index().holds_order(account, session, order_id);
}

bool ExecutionStore::holds_round(std::string_view account, std::string_view device, std::string_view table_id,
                                 const std::optional<std::string>& round_id) const {
  return index().holds_round(account, device, table_id, round_id);
}

void ExecutionStore::add_record(Named<Record> record, std::optional<Instant> written_at) {
  if (written_at) written_at_[record.name] = *written_at;
  records_.push_back(std::move(record));
  if (index_) index_->add_record(records_.back());
}

void ExecutionStore::add_no_dispatch_receipt(Named<NoDispatchReceipt> receipt) {
  no_dispatch_receipts_.push_back(std::move(receipt));
  if (index_) index_->add_no_dispatch_receipt(no_dispatch_receipts_.back().value);
}

void ExecutionStore::add_resume_receipt(Named<ResumeReceipt> receipt) {
  resume_receipts_.push_back(std::move(receipt));
  if (index_) index_->add_receipt_name(resume_receipts_.back().value.record_file);
}

namespace {

// Keeps the items whose flag is clear, in their order.
template <typename T>
void keep_unflagged(std::vector<T>& items, const std::vector<bool>& removed) {
  std::size_t at = 0;
  std::erase_if(items, [&](const T&) { return removed[at++]; });
}

}  // namespace

void ExecutionStore::remove(const Removal& removal) {
  for (std::size_t index = 0; index < records_.size(); ++index) {
    if (removal.records[index]) written_at_.erase(records_[index].name);
  }
  keep_unflagged(records_, removal.records);
  keep_unflagged(no_dispatch_receipts_, removal.no_dispatch_receipts);
  keep_unflagged(resume_receipts_, removal.resume_receipts);
  index_.reset();
}

std::string store_error(const FailureSink& report, std::string_view stage, const std::optional<IoError>& error) {
  if (report) {
    report({.flow = "live_store",
            .stage = std::string(stage),
            .reason = error ? io_reason(*error) : std::string(stage),
            .fields = {{"os", os_code(error)}}});
  }
  return std::string(errors::live_execution_storage_unavailable);
}

std::string refuse_in_store(ExecutionStore& store, std::string_view stage, std::string_view reason,
                            std::optional<int> os_code, std::string_view code) {
  store.block();
  store.report({.flow = "live_store",
                .stage = std::string(stage),
                .reason = std::string(reason),
                .fields = {{"os", os_code ? Json(*os_code) : Json()},
                           {"records", store.records().size()},
                           {"receipts", store.receipt_count()}}});
  return std::string(code);
}

std::string store_io_refusal(ExecutionStore& store, std::string_view stage, std::string_view label,
                             const std::optional<IoError>& error) {
  return refuse_in_store(store, stage, error ? io_reason(*error) : std::string(label),
                         error ? error->os_code : std::nullopt, errors::live_execution_storage_unavailable);
}

bool move_to_quarantine(Files& files, const Path& folder, const std::string& file_name) {
  const Path quarantine = folder / quarantine_folder_name;
  (void)files.create_directories(quarantine);
  return files.rename(folder / file_name, quarantine / file_name, Overwrite::refuse).has_value();
}

bool move_to_archive(Files& files, const Path& folder, const std::string& day, const std::string& file_name) {
  const Path archive = folder / archive_folder_name / day;
  (void)files.create_directories(archive);
  return files.rename(folder / file_name, archive / file_name, Overwrite::refuse).has_value();
}

Mover quarantine_mover(const ExecutionStore& store) {
  return [&files = store.files(), folder = store.folder()](const std::string& name) {
    return move_to_quarantine(files, folder, name);
  };
}

Mover archive_mover(const ExecutionStore& store, std::string day) {
  return [&files = store.files(), folder = store.folder(), day = std::move(day)](const std::string& name) {
    return move_to_archive(files, folder, day, name);
  };
}

}  // namespace quorvane
