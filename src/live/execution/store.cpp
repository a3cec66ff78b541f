#include "live/execution/store.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <unordered_set>

#include "base/ids.h"
#include "live/execution/codes.h"

namespace quorvane {
namespace {

std::string moved_out_key(std::string_view account, std::string_view session, std::string_view order_id) {
  std::string key;
  key.reserve(account.size() + session.size() + order_id.size() + 2);
  key.append(account).push_back('\0');
  key.append(session).push_back('\0');
  key.append(order_id);
  return key;
}

std::size_t hash_texts(std::initializer_list<std::string_view> texts) {
  std::size_t seed = 0;
  for (const std::string_view text : texts) {
    seed ^= std::hash<std::string_view>{}(text) + 0x9e3779b97f4a7c15U + (seed << 6) + (seed >> 2);
  }
  return seed;
}

// The index's keys, each looked up through a view that copies nothing.
struct OrderView {
  std::string_view account;
  std::string_view session;
  std::string_view order_id;

  bool operator==(const OrderView&) const = default;
};

struct OrderKey {
  std::string account;
  std::string session;
  std::string order_id;
};

// Which records of a table a count is of.
enum class RoundSlot : std::uint8_t { any_round, without_round, in_round };

struct RoundView {
  std::string_view account;
  std::string_view device;
  std::string_view table_id;
  RoundSlot slot;
  std::string_view round_id;

  bool operator==(const RoundView&) const = default;
};

struct RoundKey {
  std::string account;
  std::string device;
  std::string table_id;
  RoundSlot slot;
  std::string round_id;
};

OrderView view_of(const OrderKey& key) { return {key.account, key.session, key.order_id}; }
OrderView view_of(OrderView key) { return key; }
RoundView view_of(const RoundKey& key) { return {key.account, key.device, key.table_id, key.slot, key.round_id}; }
RoundView view_of(RoundView key) { return key; }

struct KeyHash {
  using is_transparent = void;

  template <typename Key>
  std::size_t operator()(const Key& key) const {
    const auto view = view_of(key);
    if constexpr (std::same_as<decltype(view), const OrderView>) {
      return hash_texts({view.account, view.session, view.order_id});
    } else {
      return hash_texts({view.account, view.device, view.table_id, view.round_id}) +
             static_cast<std::size_t>(view.slot);
    }
  }
};

struct KeyEqual {
  using is_transparent = void;

  template <typename Left, typename Right>
  bool operator()(const Left& left, const Right& right) const {
    return view_of(left) == view_of(right);
  }
};

template <typename Key>
using CountMap = boost::unordered_flat_map<Key, std::size_t, KeyHash, KeyEqual>;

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
    ++orders_[OrderKey{record.value.binding.account, record.value.binding.session, record.value.order_id}];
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
    return orders_.contains(OrderView{account, session, order_id});
  }

  bool holds_round(std::string_view account, std::string_view device, std::string_view table_id,
                   const std::optional<std::string>& round_id) const {
    const auto count = [&](RoundSlot slot, std::string_view round) {
      const auto found = rounds_.find(RoundView{account, device, table_id, slot, round});
      return found == rounds_.end() ? 0 : found->second;
    };
    if (!round_id) return count(RoundSlot::any_round, "") > 0;
    return count(RoundSlot::without_round, "") > 0 || count(RoundSlot::in_round, *round_id) > 0;
  }

 private:
  struct Coverage {
    std::size_t records = 0;
    // No-dispatch receipts that hold an equal copy.
    std::size_t receipts = 0;
  };

  // Over the records that are no cancel and that no no-dispatch receipt covers.
  void count_round(const Record& record, std::ptrdiff_t change) {
    if (record.cancel || change == 0) return;
    const Binding& binding = record.binding;
    rounds_[{binding.account, binding.device, record.table_id, RoundSlot::any_round, ""}] += change;
    const RoundSlot slot = record.round_id ? RoundSlot::in_round : RoundSlot::without_round;
    rounds_[{binding.account, binding.device, record.table_id, slot, record.round_id.value_or("")}] += change;
  }

  std::unordered_set<std::string> record_names_;
  std::unordered_map<std::string, std::size_t> receipts_naming_;
  std::size_t pending_ = 0;
  CountMap<OrderKey> orders_;
  std::unordered_map<Record, Coverage, RecordHash> coverage_;
  CountMap<RoundKey> rounds_;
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
      lock_(std::move(lock)),
      index_(std::make_unique<Index>(*this)) {}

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

const ExecutionStore::Index& ExecutionStore::index() const { return *index_; }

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

bool ExecutionStore::moved_out(std::string_view account, std::string_view session, std::string_view order_id) const {
  if (!moved_out_.empty() && moved_out_.contains(moved_out_key(account, session, order_id))) return true;
  const auto marker = files_->status(folder_ / taken_folder_name / taken_order_name(account, session, order_id));
  return marker || marker.error().kind != io_kind::not_found;
}

void ExecutionStore::remember_moved_out(const Record& record) {
  moved_out_.insert(moved_out_key(record.binding.account, record.binding.session, record.order_id));
}

void ExecutionStore::add_record(Named<Record> record, std::optional<Instant> written_at) {
  if (written_at) written_at_[record.name] = *written_at;
  records_.push_back(std::move(record));
  index_->add_record(records_.back());
}

void ExecutionStore::add_no_dispatch_receipt(Named<NoDispatchReceipt> receipt) {
  no_dispatch_receipts_.push_back(std::move(receipt));
  index_->add_no_dispatch_receipt(no_dispatch_receipts_.back().value);
}

void ExecutionStore::add_resume_receipt(Named<ResumeReceipt> receipt) {
  resume_receipts_.push_back(std::move(receipt));
  index_->add_receipt_name(resume_receipts_.back().value.record_file);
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
    if (!removal.records[index]) continue;
    written_at_.erase(records_[index].name);
    remember_moved_out(records_[index].value);
  }
  keep_unflagged(records_, removal.records);
  keep_unflagged(no_dispatch_receipts_, removal.no_dispatch_receipts);
  keep_unflagged(resume_receipts_, removal.resume_receipts);
  index_ = std::make_unique<Index>(*this);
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

std::string store_file_name_error(const FailureSink& report) { return store_error(report, "file_name", std::nullopt); }

std::string store_dir_entry_error(const FailureSink& report, const IoError& error) {
  return store_error(report, "dir_entry", error);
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

std::string taken_order_name(std::string_view account, std::string_view session, std::string_view order_id) {
  // Fixed for ever: the names already on the disk depend on it.
  static const boost::uuids::uuid space{
      {0x5b, 0x0e, 0x3f, 0x6a, 0x91, 0x2c, 0x4d, 0x57, 0xa8, 0x13, 0xc4, 0x7e, 0x20, 0x9d, 0x61, 0xf2}};
  const std::string key = moved_out_key(account, session, order_id);
  return boost::uuids::to_string(boost::uuids::name_generator_sha1(space)(key.data(), key.size()));
}

bool keep_order_taken(Files& files, const Path& folder, const Record& record) {
  const Path taken = folder / taken_folder_name;
  (void)files.create_directories(taken);
  const auto made = files.create_flushed(
      taken / taken_order_name(record.binding.account, record.binding.session, record.order_id), "");
  return made || made.error().kind == io_kind::already_exists;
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
