#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <variant>

#include "base/ids.h"
#include "base/text.h"
#include "live/execution/codes.h"
#include "live/execution/store.h"

namespace quorvane {
namespace {

using StoreFile = std::variant<Named<Record>, Named<NoDispatchReceipt>, Named<ResumeReceipt>>;

// Whether an order record read from the disk may stay; one of another server origin may not, like one whose fields
// are out of their forms.
bool record_fits(const Record& record, std::string_view origin) {
  const Binding& binding = record.binding;
  return binding.origin == origin && record.version == 1 && record.state == "unknown" &&
         is_lower_hex(binding.account, 64) && is_lower_hex(binding.device, 64) && is_lower_hex(binding.session, 32) &&
         is_identifier(record.order_id, 64) && is_uuid(binding.execution);
}

template <typename T>
Result<StoreFile> read_as(Result<T> value, const std::string& name) {
  if (!value) return fail("shape");
  return Named<T>{name, std::move(*value)};
}

// The file as what its name says it is, or the reason it is set aside.
Result<StoreFile> examine(const ExecutionStore& store, const std::string& name) {
  const auto bytes = store.files().read(store.folder() / name, max_file_bytes + 1);
  if (!bytes) return fail("read");
  if (bytes->size() > max_file_bytes) return fail("too_big");
  const auto json = parse_json_strict(*bytes, max_file_depth);
  if (!json) return fail("parse");

  if (name.starts_with(resume_prefix)) {
    if (!is_store_file_name(name, resume_prefix)) return fail("name");
    return read_as(resume_receipt_from_value(*json), name);
  }
  if (name.starts_with(no_dispatch_prefix)) {
    if (!is_store_file_name(name, no_dispatch_prefix)) return fail("name");
    return read_as(no_dispatch_receipt_from_value(*json), name);
  }
  if (!is_store_file_name(name, record_prefix)) return fail("name");
  return read_as(record_from_value(*json), name);
}

class Opening {
 public:
  explicit Opening(ExecutionStore& store) : store_(store) {}

  void set_aside(const std::string& name, std::string_view reason) {
    ++files_;
    ++reasons_[std::string(reason)];
    // A record that could not be read may name an order that went out; which one, only a later reading can tell.
    if (reason == "read" && is_store_file_name(name, record_prefix)) unread_record_ = true;
    if (!move_to_quarantine(store_.files(), store_.folder(), name)) ++unmoved_;
  }

  // A record that reads but may not stay named an order that may have gone out: its order id stays taken, on the
  // disk or, where that cannot be written, for this run, while the file stays for the next opening.
  void set_aside(const Named<Record>& record) {
    if (keep_order_taken(store_.files(), store_.folder(), record.value)) {
      set_aside(record.name, "fields");
      return;
    }
    store_.remember_moved_out(record.value);
    ++files_;
    ++reasons_["fields"];
    ++unmoved_;
  }

  bool set_aside_unread_record() const { return unread_record_; }

  // Receipts are judged once every record is known, each kind in file-name order.
  void judge_receipts(std::vector<Named<NoDispatchReceipt>> no_dispatch, std::vector<Named<ResumeReceipt>> resume) {
    std::unordered_map<std::string, std::size_t> record_at;
    for (std::size_t index = 0; index < store_.records().size(); ++index) {
      record_at.try_emplace(store_.records()[index].name, index);
    }
    const auto names_its_record = [&](const std::string& record_file, const Record& copy) {
      const auto found = record_at.find(record_file);
      return found != record_at.end() && record_at_equals(store_.records(), found->second, copy);
    };

    std::set<std::string> settled;
    for (auto& [name, receipt] : no_dispatch) {
      const bool fits =
          receipt.version == 1 && receipt.kind == "native_no_dispatch" && receipt.source == "native_dispatch_guard" &&
          receipt.phase == "before_eval" &&
          (receipt.reason == errors::live_arm_expired || receipt.reason == errors::live_bet_window_closed) &&
          is_store_file_name(receipt.record_file, record_prefix) &&
          names_its_record(receipt.record_file, receipt.record) && !settled.contains(receipt.record_file);
      if (!fits) {
        set_aside(name, "receipt");
        continue;
      }
      settled.insert(receipt.record_file);
      store_.add_no_dispatch_receipt({std::move(name), std::move(receipt)});
    }

    std::set<std::pair<std::string, std::string>> reviewed;
    for (auto& [name, receipt] : resume) {
      const bool fits = receipt.version == 1 && receipt.kind == "operator_reviewed_resume" &&
                        names_its_record(receipt.record_file, receipt.record) &&
                        resume_review_applies(receipt.record, receipt.review) &&
                        !reviewed.contains({receipt.record_file, receipt.review.review_id});
      if (!fits) {
        set_aside(name, "resume");
        continue;
      }
      reviewed.emplace(receipt.record_file, receipt.review.review_id);
      store_.add_resume_receipt({std::move(name), std::move(receipt)});
    }
  }

  // "parse 3 · fields 1 · name 1": the largest count first, equal counts by reason.
  void report_summary() const {
    if (files_ == 0) return;
    std::vector<std::pair<std::string, std::size_t>> items(reasons_.begin(), reasons_.end());
    std::ranges::sort(items, [](const auto& left, const auto& right) {
      return std::tie(right.second, left.first) < std::tie(left.second, right.first);
    });
    std::string why;
    for (const auto& [reason, count] : items) {
      why.append(why.empty() ? "" : " · ").append(reason).append(" ").append(std::to_string(count));
    }
    store_.report(
        {.flow = "live_store",
         .stage = "open",
         .reason = "quarantined",
         .fields = {{"files", files_}, {"unmoved", unmoved_}, {"records", store_.records().size()}, {"why", why}}});
  }

 private:
  ExecutionStore& store_;
  // By reason, in ascending byte order.
  std::map<std::string, std::size_t> reasons_;
  std::size_t files_ = 0;
  std::size_t unmoved_ = 0;
  bool unread_record_ = false;
};

// The names of the files to examine, in ascending byte order.
Result<std::vector<std::string>> store_file_names(const StoreServices& services, const Path& folder) {
  const auto entries = services.files.list_entries(folder);
  if (!entries && entries.error().step == ListStep::entry) {
    return fail(store_dir_entry_error(services.report, entries.error().error));
  }
  if (!entries) return fail(store_error(services.report, "read_dir", entries.error().error));
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : *entries) {
    // Folders and links are never read, so neither `quarantine`, `archive` nor `taken` is. Nor is anything but a
    // plain file, which might never answer a read.
    if (entry.name == lock_file_name || entry.kind != FileKind::file) continue;
    if (!is_valid_utf8(entry.name)) return fail(store_file_name_error(services.report));
    names.push_back(entry.name);
  }
  std::ranges::sort(names);
  return names;
}

// A sub-folder that was never made holds nothing.
Result<std::vector<DirectoryEntry>> list_if_made(const StoreServices& services, const Path& folder) {
  auto entries = services.files.list(folder);
  if (!entries && entries.error().kind == io_kind::not_found) return std::vector<DirectoryEntry>();
  if (!entries) return fail(store_error(services.report, "read_moved", entries.error()));
  return std::move(*entries);
}

// The orders whose records earlier runs moved into the archive (a folder per day) or the quarantine went out, or were
// refused, once, so their order ids stay taken after a restart as within a run. Each such record leaves its order in
// `taken` as it goes, which the dispatch check asks, so that the opening reads nothing of the archive. Only a store
// whose `taken` is not yet complete (one that an older version left) has its archive and quarantine read, once: a
// folder there that cannot be listed fails the opening, since the store could not tell a repeated order then; a file
// that does not read as a record names no order and is passed over. An order that cannot be written down is kept
// taken for this run, and the reading is done again at the next start. A record file there that cannot be read
// fails the opening as well, and leaves the reading to be done again; `again` asks for it whatever `taken` says, after
// the opening has set aside a record it could not read.
Result<> recall_moved_out(const StoreServices& services, ExecutionStore& store, bool again) {
  const Path taken = store.folder() / taken_folder_name;
  if (again) {
    if (auto removed = services.files.remove(taken / taken_complete_name);
        !removed && removed.error().kind != io_kind::not_found) {
      return fail(store_error(services.report, "read_moved", removed.error()));
    }
  } else if (services.files.status(taken / taken_complete_name)) {
    return {};
  }
  const Path archive = store.folder() / archive_folder_name;
  std::vector<Path> folders{store.folder() / quarantine_folder_name};
  for (const DirectoryEntry& day : TRY(list_if_made(services, archive))) {
    if (day.kind == FileKind::directory) folders.push_back(archive / day.name);
  }
  bool complete = services.files.create_directories(taken).has_value();
  for (const Path& folder : folders) {
    for (const DirectoryEntry& entry : TRY(list_if_made(services, folder))) {
      if (entry.kind != FileKind::file || !is_store_file_name(entry.name, record_prefix)) continue;
      const auto bytes = services.files.read(folder / entry.name, max_file_bytes + 1);
      if (!bytes && bytes.error().kind != io_kind::not_found) {
        return fail(store_error(services.report, "read_moved", bytes.error()));
      }
      if (!bytes || bytes->size() > max_file_bytes) continue;
      const auto json = parse_json_strict(*bytes, max_file_depth);
      if (!json) continue;
      const auto record = record_from_value(*json);
      if (!record) continue;
      // Flushed all at once with the folder, by the flushed writing of `complete` below.
      const Binding& binding = record->binding;
      if (!services.files.write(taken / taken_order_name(binding.account, binding.session, record->order_id), "")) {
        complete = false;
        store.remember_moved_out(*record);
      }
    }
  }
  if (complete) (void)services.files.create_flushed(taken / taken_complete_name, "");
  return {};
}

}  // namespace

Result<ExecutionStore> open_execution_store(StoreServices services, const Path& data_folder, std::string origin) {
  const Path wanted = data_folder / store_folder_name;
  if (!wanted.is_absolute()) return fail(store_error(services.report, "path", std::nullopt));
  if (auto made = services.files.create_directories(wanted); !made) {
    return fail(store_error(services.report, "create_dir", made.error()));
  }
  auto folder = services.files.canonical(wanted);
  if (!folder) return fail(store_error(services.report, "canonicalize", folder.error()));
  auto lock = services.files.lock(*folder / lock_file_name);
  if (!lock) return fail(store_error(services.report, "lock", lock.error()));
  const std::vector<std::string> names = TRY(store_file_names(services, *folder));

  ExecutionStore store(services, std::move(*folder), std::move(origin), std::move(*lock));
  Opening opening(store);
  std::vector<Named<NoDispatchReceipt>> no_dispatch;
  std::vector<Named<ResumeReceipt>> resume;
  for (const std::string& name : names) {
    auto file = examine(store, name);
    if (!file) {
      opening.set_aside(name, file.error());
    } else if (auto* record = std::get_if<Named<Record>>(&*file)) {
      if (record_fits(record->value, store.origin())) {
        store.add_record(std::move(*record), std::nullopt);
      } else {
        opening.set_aside(*record);
      }
    } else if (auto* receipt = std::get_if<Named<NoDispatchReceipt>>(&*file)) {
      no_dispatch.push_back(std::move(*receipt));
    } else {
      resume.push_back(std::get<Named<ResumeReceipt>>(std::move(*file)));
    }
  }

  if (store.records().size() > max_records) {
    services.report({.flow = "live_store",
                     .stage = "history",
                     .reason = "too_many",
                     .fields = {{"records", store.records().size()}, {"max", max_records}}});
    return fail(errors::live_execution_storage_unavailable);
  }
  opening.judge_receipts(std::move(no_dispatch), std::move(resume));
  opening.report_summary();
  TRY(recall_moved_out(services, store, opening.set_aside_unread_record()));
  return store;
}

}  // namespace quorvane
