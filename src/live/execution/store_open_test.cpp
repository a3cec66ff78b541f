/*
 * Runs the opening of the execution store against an in-memory disk, and at the end against a real
 * folder, and checks what it loads, what it moves to `quarantine`, what it reports and when it
 * refuses to open. A test puts files into the store folder, may set `files.failure` to make chosen
 * disk operations fail, opens the store and compares the reported events and the names left in the
 * folders. Events are taken from the list as they are checked, so a later check sees just what
 * came after. Where a test opens the same disk again it stands for a restart, and the earlier
 * store must be gone by then, because a live store holds the lock.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/ids.h"
#include "live/execution/store.h"
#include "live/execution/testing/samples.h"
#include "platform/testing/temporary_folder.h"

namespace quorvane {
namespace {

using samples::file_name;

// Receipts built below point to this name unless told otherwise, so a record must be put under it
// for them to fit.
const std::string first_record = file_name(record_prefix, 1);

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char can hold.
std::string upper_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The fields not set here (version, kind, source and phase) keep their defaults, which must be the
// values that `judge_receipts` accepts; otherwise each receipt would be refused for them and not
// for the fault under test.
std::string receipt_text(const Record& record, std::string record_file = first_record) {
  return record_text(
      NoDispatchReceipt{.reason = "live_bet_window_closed", .record_file = std::move(record_file), .record = record});
}

// The record file is fixed, so a resume receipt from here can fit nothing but a record stored as
// `first_record`.
std::string resume_text(const Record& record, const ResumeReview& review) {
  return record_text(ResumeReceipt{.record_file = first_record, .record = record, .review = review});
}

// The fields stand in the order in which `report_summary` gives them. `files` counts what was
// refused, `unmoved` how many of those are still in the store folder, and `records` what was
// loaded: 5, 1, 1 means five refused, one of them still in place, and one good record.
LiveFailure summary(std::size_t files, std::size_t unmoved, std::size_t records, std::string why) {
  return samples::store_event("open", "quarantined",
                              {{"files", files}, {"unmoved", unmoved}, {"records", records}, {"why", std::move(why)}});
}

// GoogleTest builds a new fixture for each test, so `disk` starts empty and nothing carries over
// between tests.
class StoreOpening : public testing::Test {
 protected:
  samples::Disk disk;
};

TEST_F(StoreOpening, LoadsAnEmptyFolderWithoutAWord) {
  auto store = disk.open();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->folder(), samples::store_folder);
  EXPECT_TRUE(store->records().empty());
  EXPECT_FALSE(store->is_blocked());
  EXPECT_TRUE(disk.failures.events.empty());
  // The lock file is empty and lies beside the store files. The listing skips it by name; without
  // that, the opening would examine its own lock as a store file.
  EXPECT_EQ(disk.files.content(samples::store_folder / "execution.lock"), "");
}

// The reason depends on the order of the checks: size, JSON, name, shape, and last the fields or
// the match with a record. A file with several faults is reported for the first one in that order.
TEST_F(StoreOpening, SetsEachBadFileAsideForItsReason) {
  const Record valid = samples::record();
  const std::string valid_text = record_text(valid);
  // Works on a copy, so a case differs from the valid record in its one change and the reason can
  // come from nothing else.
  const auto changed = [&](const std::function<void(Record&)>& change) {
    Record record = valid;
    change(record);
    return record_text(record);
  };
  // The side alone fills the limit, so the whole text is longer and can be cut to exactly 16,385
  // bytes. The cut text is no longer valid JSON either, so the reason "too_big" also shows that
  // the size is judged before the parsing.
  const std::string big_text = changed([](Record& r) { r.side = std::string(max_file_bytes, 'x'); });
  struct Case {
    std::string_view what;
    std::string name;
    std::string content;
    std::string_view reason;
  };
  // Both stray files have a bad name, yet "notes.txt" is reported as "parse" because its content
  // fails first. A name with neither receipt prefix is tested as a record name, which is how
  // "notes.json" comes to "name". The 17 brackets are one level more than `max_file_depth`, and
  // the unknown key is inserted at position 1, just behind the opening brace.
  const Case cases[] = {
      {"one byte too many", first_record, big_text.substr(0, max_file_bytes + 1), "too_big"},
      {"not JSON", first_record, "{\"version\":1,", "parse"},
      {"a repeated key", first_record, R"({"version":1,"version":1})", "parse"},
      {"nested too deep", first_record, std::string(17, '[') + std::string(17, ']'), "parse"},
      {"an upper-case UUID", "unknown-" + upper_case(new_uuid()) + ".json", valid_text, "name"},
      {"a UUID without hyphens", "unknown-" + new_compact_uuid() + ".json", valid_text, "name"},
      {"a stray JSON file", "notes.json", valid_text, "name"},
      {"a stray text file", "notes.txt", "hello", "parse"},
      {"a receipt's prefix on a bad UUID", "no-dispatch-1.json", receipt_text(valid), "name"},
      {"an unknown key", first_record, changed([](Record&) {}).insert(1, R"("note":1,)"), "shape"},
      {"a receipt that is a record", file_name(no_dispatch_prefix, 1), valid_text, "shape"},
      {"another server", first_record, changed([](Record& r) { r.binding.origin = "https://old.test"; }), "fields"},
      {"version 2", first_record, changed([](Record& r) { r.version = 2; }), "fields"},
      {"another state", first_record, changed([](Record& r) { r.state = "sent"; }), "fields"},
      {"an upper-case session", first_record, changed([](Record& r) { r.binding.session = std::string(32, 'A'); }),
       "fields"},
      {"a short account", first_record, changed([](Record& r) { r.binding.account.pop_back(); }), "fields"},
      {"an order id with a dot", first_record, changed([](Record& r) { r.order_id = "order.1"; }), "fields"},
      {"an execution that is no UUID", first_record, changed([](Record& r) { r.binding.execution = "execution-1"; }),
       "fields"},
      {"a receipt of no record", file_name(no_dispatch_prefix, 1), receipt_text(valid), "receipt"},
      {"a resume receipt of no record", file_name(resume_prefix, 1), resume_text(valid, samples::review(valid)),
       "resume"},
  };
  // A new disk per case lets the cases reuse the same file names and keeps the counts at one.
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    samples::Disk fresh;
    fresh.put(item.name, item.content);
    // A bad file does not fail the opening. The store is a temporary here and is gone at the end
    // of the statement.
    ASSERT_TRUE(fresh.open());
    EXPECT_EQ(fresh.failures.take(), std::vector{summary(1, 0, 0, std::string(item.reason) + " 1")});
    EXPECT_EQ(fresh.names_in(samples::store_folder / "quarantine"), std::vector{item.name});
    // The file has left the store folder and not merely been copied, so the next opening will not
    // judge it again.
    EXPECT_EQ(fresh.names_in(), std::vector<std::string>{"execution.lock"});
  }
}

// The limit itself is still allowed: the opening refuses a file only when it is larger than
// `max_file_bytes`.
TEST_F(StoreOpening, LoadsARecordOfTheLargestSize) {
  Record record = samples::record();
  // The side is emptied first so that the size measured next is that of everything else. If that
  // were 600 bytes, the side would get 15,784 letters and the text would come to 16,384. A letter
  // takes one byte in JSON, so the sum is exact.
  record.side = "";
  record.side = std::string(max_file_bytes - record_text(record).size(), 's');
  ASSERT_EQ(record_text(record).size(), max_file_bytes);
  disk.put(first_record, record_text(record));
  const auto store = disk.open();
  ASSERT_EQ(store->records().size(), 1U);
  EXPECT_EQ(store->records()[0], (Named<Record>{first_record, record}));
  // Records found at the opening are added without a time; only a record written by this process
  // has one.
  EXPECT_EQ(store->written_at(first_record), std::nullopt);
}

// Files are judged in ascending order of their names, so of two receipts that repeat each other
// the one with the lower number stays. The two kinds are judged apart: a record with a no-dispatch
// receipt can have resume receipts too.
TEST_F(StoreOpening, ChecksReceiptsAgainstTheirRecords) {
  const Record record = samples::record();
  Record other_amount = record;
  other_amount.amount = 5'000;
  const ResumeReview review = samples::review(record);
  ResumeReview not_applying = review;
  not_applying.charged_amount = 0;
  disk.put(first_record, record_text(record));
  disk.put(file_name(no_dispatch_prefix, 1), receipt_text(record));
  disk.put(file_name(no_dispatch_prefix, 2), receipt_text(record));
  disk.put(file_name(no_dispatch_prefix, 3), receipt_text(other_amount));
  disk.put(file_name(resume_prefix, 1), resume_text(record, review));
  disk.put(file_name(resume_prefix, 2), resume_text(record, review));
  disk.put(file_name(resume_prefix, 3), resume_text(record, not_applying));
  // Resume receipts are told apart by the record file together with the review id, so a new id
  // makes this a second review of the same record and not a repeat.
  ResumeReview second_review = review;
  second_review.review_id = "1002";
  disk.put(file_name(resume_prefix, 4), resume_text(record, second_review));

  const auto store = disk.open();
  ASSERT_TRUE(store);
  ASSERT_EQ(store->no_dispatch_receipts().size(), 1U);
  EXPECT_EQ(store->no_dispatch_receipts()[0].name, file_name(no_dispatch_prefix, 1));
  ASSERT_EQ(store->resume_receipts().size(), 2U);
  EXPECT_EQ(store->resume_receipts()[0].name, file_name(resume_prefix, 1));
  EXPECT_EQ(store->resume_receipts()[1].name, file_name(resume_prefix, 4));
  // Two files were refused for each reason. Equal counts are ordered by the reason's text, and
  // "receipt" sorts before "resume".
  EXPECT_EQ(disk.failures.take(), std::vector{summary(4, 0, 1, "receipt 2 · resume 2")});
  EXPECT_EQ(disk.names_in(samples::store_folder / "quarantine"),
            (std::vector{file_name(no_dispatch_prefix, 2), file_name(no_dispatch_prefix, 3),
                         file_name(resume_prefix, 2), file_name(resume_prefix, 3)}));
}

TEST_F(StoreOpening, SumsUpTheReasonsAndTheFilesThatStayed) {
  for (int number = 1; number <= 3; ++number) disk.put(file_name(record_prefix, number), "not json");
  // The length is right and D is a hex digit, but the device must be in lower case, so this file
  // is refused for its fields.
  Record upper = samples::record();
  upper.binding.device = std::string(64, 'D');
  disk.put(file_name(record_prefix, 4), record_text(upper));
  // An empty object parses, so this file gets as far as the check of its name.
  disk.put("stray.json", "{}");
  disk.put(file_name(record_prefix, 5), record_text(samples::record()));
  // A file of the same name already set aside is never overwritten: this one stays.
  disk.files.put(samples::store_folder / "quarantine" / file_name(record_prefix, 2), "older");

  const auto store = disk.open();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->records().size(), 1U);
  // Three unparsable records, one with a bad field and one stray name make five files. The largest
  // count comes first, and "fields" precedes "name" at one each. Record 2 is counted in `files`
  // and also as the one unmoved.
  EXPECT_EQ(disk.failures.take(), std::vector{summary(5, 1, 1, "parse 3 · fields 1 · name 1")});
  EXPECT_EQ(disk.files.content(samples::store_folder / "quarantine" / file_name(record_prefix, 2)), "older");
  // Record 2 stays beside the good record 5 and will be examined again at the next opening.
  EXPECT_EQ(disk.names_in(),
            (std::vector<std::string>{"execution.lock", file_name(record_prefix, 2), file_name(record_prefix, 5)}));
}

// Only plain files directly in the store folder are examined, so neither of these is counted or
// reported. The search for orders moved out earlier does look into both folders on this first
// opening: it skips "bad.json" for its name and passes over the archived file because it does not
// parse.
TEST_F(StoreOpening, NeverReadsItsSubfoldersOrWhatItCannotName) {
  disk.files.put(samples::store_folder / "quarantine" / "bad.json", "bad");
  disk.files.put(samples::store_folder / "archive" / "20240501" / file_name(record_prefix, 1), "bad");
  ASSERT_TRUE(disk.open());
  EXPECT_TRUE(disk.failures.events.empty());

#ifndef _WIN32
  // Windows names files in UTF-16, which a path cannot hold in a fixture; its listing of such a name is tested with the
  // disk itself.
  samples::Disk other;
  // The byte 0xFF occurs in no valid UTF-8 text. Unlike bad content, such a name is not set aside
  // but fails the whole opening.
  other.put("\xff.json", "{}");
  EXPECT_EQ(other.open(), fail("live_execution_storage_unavailable"));
  // There is no disk error behind this failure, so the reason repeats the stage and `os` is null.
  EXPECT_EQ(other.failures.take(), std::vector{samples::store_event("file_name", "file_name", {{"os", nullptr}})});
#endif
}

// An order whose record an earlier run archived or set aside went out, or was refused, once: after a restart its id
// must stay taken, though the record is no longer in the store's lists.
TEST_F(StoreOpening, RemembersTheOrdersMovedOutInEarlierRuns) {
  const Record archived = samples::record("order-archived");
  const Record set_aside = samples::record("order-set-aside");
  // The sample records share their account and session, so this one binding serves for the
  // look-ups of both orders.
  const Binding& binding = archived.binding;
  disk.files.put(samples::store_folder / "archive" / "20240501" / file_name(record_prefix, 1), record_text(archived));
  disk.files.put(samples::store_folder / "quarantine" / file_name(record_prefix, 2), record_text(set_aside));
  // Neither of the next two files may make an order taken: the first has a record's name but no
  // readable content, the second a readable record under a name that is not a store file's.
  disk.files.put(samples::store_folder / "quarantine" / file_name(record_prefix, 3), "not json");
  disk.files.put(samples::store_folder / "quarantine" / "stray.json", record_text(samples::record("order-stray")));

  {
    // The inner block ends this store's life and so frees the lock before the disk is opened
    // again.
    const auto store = disk.open();
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->records().empty());
    EXPECT_TRUE(disk.failures.events.empty());
    for (const std::string_view order_id : {"order-archived", "order-set-aside"}) {
      EXPECT_TRUE(store->moved_out(binding.account, binding.session, order_id)) << order_id;
    }
    for (const std::string_view order_id : {"order-stray", "order-new"}) {
      EXPECT_FALSE(store->moved_out(binding.account, binding.session, order_id)) << order_id;
    }
  }

  // The opening left them in `taken`: from then on no opening reads the archive, whose size costs it nothing, and a
  // folder there that cannot be listed no longer matters.
  disk.files.failure = [](std::string_view operation, const Path& path) {
    // Only listing and reading below these two folders fail; the store folder and `taken` still
    // work. If the second opening looked into either folder, it would fail with the stage
    // "read_moved".
    const bool moved =
        path.string().find("/archive") != std::string::npos || path.string().find("/quarantine") != std::string::npos;
    const bool reading = operation == "list" || operation == "read";
    return reading && moved ? std::optional(IoError{io_kind::permission_denied, 13}) : std::nullopt;
  };
  {
    const auto reopened = disk.open();
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(disk.failures.events.empty());
    EXPECT_TRUE(reopened->moved_out(binding.account, binding.session, "order-archived"));
    EXPECT_FALSE(reopened->moved_out(binding.account, binding.session, "order-new"));
  }

  // A store that an older version left, whose archive cannot be listed: the store could not tell a repeated order, so
  // it does not open.
  samples::Disk unlisted;
  unlisted.files.put(samples::store_folder / "archive" / "20240501" / file_name(record_prefix, 1),
                     record_text(archived));
  // Here the day folder is never reached, because listing `archive` itself already fails.
  unlisted.files.failure = [](std::string_view operation, const Path& path) {
    return operation == "list" && path.filename() == "archive" ? std::optional(IoError{io_kind::permission_denied, 13})
                                                               : std::nullopt;
  };
  EXPECT_EQ(unlisted.open(), fail("live_execution_storage_unavailable"));
  EXPECT_EQ(unlisted.failures.take(),
            std::vector{samples::store_event("read_moved", "permissiondenied", {{"os", 13}})});
}

// The one reading of an older archive, cut off part-way: what it could not note down stays taken in this run, and
// the next start reads the archive again until every order is noted and `taken` is complete.
TEST_F(StoreOpening, FinishesAnInterruptedReadingOfTheArchiveAtTheNextStart) {
  const Path day = samples::store_folder / "archive" / "20240501";
  disk.files.put(day / file_name(record_prefix, 1), record_text(samples::record("order-1")));
  disk.files.put(day / file_name(record_prefix, 2), record_text(samples::record("order-2")));
  const Path taken = samples::store_folder / "taken";
  // The note's name is derived from account, session and order id alone, so the test can work it
  // out beforehand and every run arrives at the same file.
  const Path second_note = taken / taken_order_name(samples::account, samples::session, "order-2");
  disk.files.failure = [&](std::string_view operation, const Path& path) {
    return operation == "write" && path == second_note ? std::optional(IoError{io_kind::other, 28}) : std::nullopt;
  };
  {
    const auto store = disk.open();
    ASSERT_TRUE(store);
    // With the note refused, the order is held in memory, which lasts only as long as this store.
    EXPECT_TRUE(store->moved_out(samples::account, samples::session, "order-2"));
    // `complete` must be absent too. Were it written after a failed note, the next start would
    // skip the archive and forget order-2.
    EXPECT_EQ(disk.names_in(taken), std::vector{taken_order_name(samples::account, samples::session, "order-1")});
  }
  disk.files.failure = nullptr;
  {
    // With `complete` absent, the archive is read from the beginning. The note of order-1 is
    // written again with the same empty content, which changes nothing.
    const auto store = disk.open();
    ASSERT_TRUE(store);
    EXPECT_TRUE(disk.files.content(taken / "complete"));
  }
  // From the notes alone, with the archive gone.
  (void)disk.files.remove(day / file_name(record_prefix, 1));
  (void)disk.files.remove(day / file_name(record_prefix, 2));
  const auto store = disk.open();
  ASSERT_TRUE(store);
  for (const std::string_view order_id : {"order-1", "order-2"}) {
    EXPECT_TRUE(store->moved_out(samples::account, samples::session, order_id)) << order_id;
  }
  EXPECT_TRUE(disk.failures.events.empty());
}

TEST_F(StoreOpening, FailsWithTheStepThatFailed) {
  const IoError denied{io_kind::permission_denied, 13};
  struct Case {
    std::string_view operation;
    std::string_view stage;
  };
  // Each pair is a disk operation made to fail and the stage the opening must report for it.
  // "list_entry" stands for a listing that began and then broke off at an entry, which has a stage
  // of its own.
  for (const Case& step : {Case{"create_directories", "create_dir"}, Case{"canonical", "canonicalize"},
                           Case{"lock", "lock"}, Case{"list", "read_dir"}, Case{"list_entry", "dir_entry"}}) {
    samples::Disk failing;
    failing.put(first_record, record_text(samples::record()));
    // The operation fails for any path, so the first call of it ends the opening.
    failing.files.failure = [&](std::string_view operation, const Path&) {
      return operation == step.operation ? std::optional(denied) : std::nullopt;
    };
    EXPECT_EQ(failing.open(), fail("live_execution_storage_unavailable")) << step.stage;
    // Exactly one event is expected: the opening stops at the failed step and reports nothing
    // further.
    EXPECT_EQ(failing.failures.take(),
              std::vector{samples::store_event(std::string(step.stage), "permissiondenied", {{"os", 13}})});
  }

  // A relative folder is refused before any disk operation, so there is no error to pass on: the
  // reason is the stage and `os` is null.
  EXPECT_EQ(open_execution_store(disk.services(), "relative/data", samples::origin),
            fail("live_execution_storage_unavailable"));
  EXPECT_EQ(disk.failures.take(), std::vector{samples::store_event("path", "path", {{"os", nullptr}})});
}

// A record that cannot be read is set aside, but the order it names may have gone out: the opening reads it again
// from the quarantine, and opens only once it knows that order; until then every start tries again.
TEST_F(StoreOpening, QuarantinesWhatCannotBeReadAndStillKeepsItsOrderTaken) {
  const Record record = samples::record("order-unread");
  const Binding& binding = record.binding;
  // A store whose `taken` is complete, so that nothing but the unread record makes the opening look at the
  // quarantine.
  ASSERT_TRUE(disk.open());
  disk.put(first_record, record_text(record));

  // One failure is enough for the examination in the store folder. The second read, of the same
  // file now in the quarantine, succeeds and yields the order.
  int failing_reads = 1;
  disk.files.failure = [&](std::string_view operation, const Path&) {
    // Both returns must have the same type for the lambda's return type to be deduced, hence the
    // typed empty optional and not std::nullopt.
    if (operation != "read" || failing_reads == 0) return std::optional<IoError>();
    --failing_reads;
    return std::optional(IoError{io_kind::permission_denied, 13});
  };
  {
    const auto store = disk.open();
    ASSERT_TRUE(store);
    EXPECT_EQ(disk.failures.take(), std::vector{summary(1, 0, 0, "read 1")});
    EXPECT_EQ(disk.names_in(samples::store_folder / "quarantine"), std::vector{first_record});
    // `taken` was complete before, so this answer depends on the opening dropping `complete` and
    // reading the quarantine once more after a "read" failure.
    EXPECT_TRUE(store->moved_out(binding.account, binding.session, "order-unread"));
  }

  samples::Disk stuck;
  ASSERT_TRUE(stuck.open());
  stuck.put(first_record, record_text(record));
  // Every read fails now, also the second one from the quarantine, so the order stays unknown and
  // the store may not open.
  stuck.files.failure = [](std::string_view operation, const Path&) {
    return operation == "read" ? std::optional(IoError{io_kind::permission_denied, 13}) : std::nullopt;
  };
  EXPECT_EQ(stuck.open(), fail("live_execution_storage_unavailable"));
  // The summary comes first because it is reported before the moved-out records are recalled. The
  // file has already been moved by then, though the opening fails.
  EXPECT_EQ(stuck.failures.take(), (std::vector{summary(1, 0, 0, "read 1"),
                                                samples::store_event("read_moved", "permissiondenied", {{"os", 13}})}));
  stuck.files.failure = nullptr;
  // The file is no longer in the store folder, so nothing is set aside and no summary is reported.
  // The failed start had removed `complete` before its read, and that is what makes this one read
  // the quarantine again.
  const auto healed = stuck.open();
  ASSERT_TRUE(healed);
  EXPECT_TRUE(stuck.failures.events.empty());
  EXPECT_TRUE(healed->moved_out(binding.account, binding.session, "order-unread"));
}

// A record of another server whose order cannot be written down in `taken` stays in the folder for the next opening,
// and its order stays taken in this run.
TEST_F(StoreOpening, KeepsTheOrderOfARecordSetAsideTakenWhenTheDiskRefusesTheNote) {
  Record other_server = samples::record("order-other");
  other_server.binding.origin = "https://old.test";
  disk.put(first_record, record_text(other_server));
  // Only the making of `taken` is refused. The store folder can still be created, so the opening
  // gets as far as judging the record.
  disk.files.failure = [](std::string_view operation, const Path& path) {
    return operation == "create_directories" && path.filename() == "taken"
               ? std::optional(IoError{io_kind::permission_denied, 13})
               : std::nullopt;
  };
  const auto store = disk.open();
  ASSERT_TRUE(store);
  // The file counts as refused and unmoved at once. Moving it without a note would leave nothing
  // on the disk to keep its order taken after this run.
  EXPECT_EQ(disk.failures.take(), std::vector{summary(1, 1, 0, "fields 1")});
  EXPECT_EQ(disk.names_in(), (std::vector<std::string>{"execution.lock", first_record}));
  EXPECT_TRUE(store->moved_out(samples::account, samples::session, "order-other"));
}

TEST_F(StoreOpening, HoldsAtMostTheLargestHistory) {
  const std::string text = record_text(samples::record("order-0"));
  // "order-" has six characters, so this is the position of the digit 0. Replacing that one
  // character turns the text into the record of order-1 or order-32768 without building a record
  // for each.
  const std::size_t id_at = text.find("order-0") + 6;
  const auto put_records = [&](int first, int last) {
    for (int number = first; number <= last; ++number) {
      disk.put(file_name(record_prefix, number), std::string(text).replace(id_at, 1, std::to_string(number)));
    }
  };
  // Exactly 32,768 records still open; the check refuses only a larger number.
  put_records(1, static_cast<int>(max_records));
  {
    const auto store = disk.open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->records().size(), max_records);
  }
  put_records(static_cast<int>(max_records) + 1, static_cast<int>(max_records) + 1);
  EXPECT_EQ(disk.open(), fail("live_execution_storage_unavailable"));
  // The limit is checked before receipts are judged and before the summary, so this is the only
  // event.
  EXPECT_EQ(disk.failures.take(),
            std::vector{samples::store_event("history", "too_many", {{"records", 32'769}, {"max", 32'768}})});
}

// On the real disk: one process at a time holds the store, and what one run wrote the next one reads.
TEST(StoreOnDisk, IsHeldByOneOpeningAtATime) {
  TemporaryFolder temporary;
  samples::Failures failures;
  FakeEventLoop clock;
  const StoreServices services{system_files(), clock, failures.sink()};
  // Declared outside the block because the store must be destroyed, and its lock freed, before the
  // written record is compared with what the reopening finds.
  std::optional<Named<Record>> written;
  {
    auto store = open_execution_store(services, temporary.path, samples::origin);
    ASSERT_TRUE(store);
    // The lock also keeps out a second opening within the same process, as long as the first store
    // lives.
    EXPECT_EQ(open_execution_store(services, temporary.path, samples::origin),
              fail("live_execution_storage_unavailable"));
    ASSERT_EQ(failures.events.size(), 1U);
    EXPECT_EQ(failures.events[0].stage, "lock");
    EXPECT_EQ(failures.events[0].reason, "wouldblock");
    // The system's error number is only required to be there, not compared with a value. Taking
    // the events also empties the list, so the last check of this test concerns the reopening
    // alone.
    EXPECT_NE(failures.take()[0].fields[0].second, nullptr);
    written = write_order_record(*store, samples::binding(), samples::order("order-1"), std::nullopt).value();
  }
  const auto reopened = open_execution_store(services, temporary.path, samples::origin);
  ASSERT_TRUE(reopened);
  // The file name must match as well as the content, since the list pairs each record with its
  // name.
  EXPECT_EQ(reopened->records(), std::vector{*written});
  EXPECT_TRUE(failures.events.empty());
}

}  // namespace
}  // namespace quorvane
