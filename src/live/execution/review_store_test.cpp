#include "live/execution/review_store.h"

#include <gtest/gtest.h>

#include "live/execution/testing/samples.h"

namespace quorvane {
namespace {

class ReviewStore : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store); }

  // A record on the disk and in the store, as the opening finds one.
  Named<Record> plant(Record record) {
    Named<Record> named{samples::file_name(record_prefix, ++files_), std::move(record)};
    disk.put(named.name, record_text(named.value));
    store->add_record(named, std::nullopt);
    return named;
  }
  Named<Record> plant(std::string order_id, std::string table_id = "evo_table", std::string round_id = "round-1") {
    Record record = samples::record(std::move(order_id));
    record.table_id = std::move(table_id);
    record.round_id = std::move(round_id);
    return plant(std::move(record));
  }
  std::string settle(const Named<Record>& record) {
    Named<NoDispatchReceipt> receipt{
        samples::file_name(no_dispatch_prefix, ++files_),
        {.reason = "live_arm_expired", .record_file = record.name, .record = record.value}};
    disk.put(receipt.name, record_text(receipt.value));
    store->add_no_dispatch_receipt(receipt);
    return receipt.name;
  }
  std::string resume(const Named<Record>& record, std::string updated_at, std::string review_id = "1001") {
    Named<ResumeReceipt> receipt{
        samples::file_name(resume_prefix, ++files_),
        {.record_file = record.name,
         .record = record.value,
         .review = samples::review(record.value, std::move(review_id), std::move(updated_at))}};
    disk.put(receipt.name, record_text(receipt.value));
    store->add_resume_receipt(receipt);
    return receipt.name;
  }

  samples::Disk disk;
  Result<ExecutionStore> store = disk.open();
  int files_ = 0;
};

TEST_F(ReviewStore, ListsThePendingRecordsOfOneAccountAndDevice) {
  const auto settled = plant("order-1");
  const auto resumed = plant("order-2");
  const auto open = plant("order-3");
  settle(settled);
  resume(resumed, "2024-05-01T12:00:00Z");
  EXPECT_EQ(pending_records(*store, samples::account, samples::device), (std::vector{resumed.value, open.value}));

  Record foreign = samples::record("order-4");
  foreign.binding.device = std::string(64, 'e');
  plant(foreign);
  EXPECT_EQ(pending_records(*store, samples::account, samples::device), fail("live_binding_mismatch"));
  store->block();
  EXPECT_EQ(pending_records(*store, samples::account, samples::device), fail("live_execution_storage_unavailable"));
}

TEST_F(ReviewStore, RemovesARecordWithItsReceiptsAndKeepsTheRestInStep) {
  const auto first = plant("order-1");
  const auto second = plant("order-2");
  const auto third = plant("order-3");
  const std::string no_dispatch = settle(first);
  const std::string resumed = resume(first, "2024-05-01T12:00:00Z");
  const std::string other_receipt = resume(third, "2024-05-01T12:00:00Z");

  remove_record_with_receipts(*store, 0, quarantine_mover(*store));
  EXPECT_EQ(store->records(), (std::vector{second, third}));
  EXPECT_TRUE(store->no_dispatch_receipts().empty());
  ASSERT_EQ(store->resume_receipts().size(), 1U);
  EXPECT_EQ(store->resume_receipts()[0].name, other_receipt);
  EXPECT_EQ(disk.names_in(samples::store_folder / "quarantine"), (std::vector{no_dispatch, resumed, first.name}));
  EXPECT_EQ(store->pending_count(), 1U);
  EXPECT_TRUE(disk.failures.events.empty());
}

TEST_F(ReviewStore, ForgetsARecordEvenWhenItsFileCannotMove) {
  const auto first = plant("order-1");
  disk.files.put(samples::store_folder / "quarantine" / first.name, "taken");
  remove_record_with_receipts(*store, 0, quarantine_mover(*store));
  EXPECT_TRUE(store->records().empty());
  EXPECT_EQ(disk.files.content(samples::store_folder / first.name), record_text(first.value));
  EXPECT_EQ(disk.files.content(samples::store_folder / "quarantine" / first.name), "taken");
}

// A record leaves its order in `taken` before it moves, so that no later opening needs the archive to know it; where
// that cannot be written, the record and its receipts stay for the next opening to load.
TEST_F(ReviewStore, KeepsTheOrderOfAMovedRecordTakenOrMovesNothing) {
  const auto moved = plant("order-1");
  const auto kept = plant("order-2");
  const std::string kept_receipt = settle(kept);
  const Path taken = samples::store_folder / "taken";
  remove_record_with_receipts(*store, 0, quarantine_mover(*store));
  EXPECT_EQ(disk.files.content(taken / taken_order_name(samples::account, samples::session, "order-1")), "");
  EXPECT_EQ(disk.names_in(samples::store_folder / "quarantine"), std::vector{moved.name});

  disk.files.failure = [](std::string_view operation, const Path& path) {
    return operation == "create_flushed" && path.parent_path().filename() == "taken"
               ? std::optional(IoError{io_kind::other, 28})
               : std::nullopt;
  };
  remove_record_with_receipts(*store, 0, quarantine_mover(*store));
  EXPECT_TRUE(store->records().empty());
  EXPECT_TRUE(store->no_dispatch_receipts().empty());
  EXPECT_EQ(disk.files.content(samples::store_folder / kept.name), record_text(kept.value));
  EXPECT_TRUE(disk.files.content(samples::store_folder / kept_receipt));
  EXPECT_EQ(disk.names_in(samples::store_folder / "quarantine"), std::vector{moved.name});
  // Within the run it stays taken all the same.
  EXPECT_TRUE(store->moved_out(samples::account, samples::session, "order-2"));
}

TEST_F(ReviewStore, ArchivesOrdersQuietForThirtySecondsInTheDayOfTheReference) {
  const auto quiet = plant("order-1");
  const auto recent = plant("order-2", "evo_other");
  const auto unreviewed = plant("order-3", "evo_third");
  const auto twice = plant("order-4", "evo_fourth");
  const std::string quiet_receipt = resume(quiet, "2024-05-02T04:59:30Z");
  resume(recent, "2024-05-02T04:59:30.1Z");
  // The latest receipt of a record decides.
  resume(twice, "2024-05-02T04:00:00Z", "1001");
  resume(twice, "2024-05-02T04:59:59Z", "1002");

  EXPECT_EQ(archive_reviewed_records(*store, "2024-05-01T23:00:00-06:00"), 1U);
  EXPECT_EQ(store->records(), (std::vector{recent, unreviewed, twice}));
  EXPECT_EQ(disk.names_in(samples::store_folder / "archive" / "20240501"), (std::vector{quiet_receipt, quiet.name}));
  EXPECT_EQ(archive_reviewed_records(*store, "not a time"), 0U);
  EXPECT_EQ(store->records().size(), 3U);
}

TEST_F(ReviewStore, SumsUpRecentlyResumedOrdersByTable) {
  const auto first = plant("order-1", "evo_a", "round-1");
  const auto second = plant("order-2", "evo_a", "round-2");
  const auto later = plant("order-3", "evo_b", "round-7");
  const auto newest = plant("order-4", "evo_b", "round-8");
  const auto old = plant("order-5", "evo_c");
  const auto future = plant("order-6", "evo_d", "round-3");
  settle(plant("order-7", "evo_e"));
  Record cancel = samples::record("order-8");
  cancel.cancel = true;
  plant(cancel);
  resume(first, "2024-05-01T12:00:50Z");
  resume(second, "2024-05-01T12:00:50Z");
  resume(later, "2024-05-01T12:00:40Z");
  resume(newest, "2024-05-01T12:00:45Z");
  resume(old, "2024-05-01T11:59:00Z");
  resume(future, "2024-05-01T12:01:10Z");

  auto entries = recent_resumed_exposure(*store, "2024-05-01T21:01:00+09:00");
  ASSERT_TRUE(entries);
  std::ranges::sort(*entries, {}, &RecentResume::table_id);
  ASSERT_EQ(entries->size(), 3U);
  EXPECT_EQ((*entries)[0].table_id, "evo_a");
  EXPECT_EQ((*entries)[0].round_id, std::nullopt);
  EXPECT_EQ((*entries)[0].total, 20'000);
  EXPECT_EQ((*entries)[0].age, TimeSpan{.seconds = 10});
  EXPECT_EQ((*entries)[1].round_id, "round-8");
  EXPECT_EQ((*entries)[1].age, TimeSpan{.seconds = 15});
  EXPECT_EQ((*entries)[2].table_id, "evo_d");
  EXPECT_EQ((*entries)[2].age, TimeSpan{});

  EXPECT_EQ(recent_resumed_exposure(*store, "21:01"), fail("live_execution_context_invalid"));
  plant("order-9", "evo_f");
  EXPECT_EQ(recent_resumed_exposure(*store, "2024-05-01T12:01:00Z"), fail("live_execution_reconciliation_required"));
}

TEST_F(ReviewStore, RefusesATotalThatWouldOverflow) {
  for (const std::string order_id : {"order-1", "order-2"}) {
    Record record = samples::record(order_id);
    record.amount = 9'000'000'000'000'000'000;
    resume(plant(record), "2024-05-01T12:00:50Z");
  }
  EXPECT_EQ(recent_resumed_exposure(*store, "2024-05-01T12:01:00Z"), fail("live_execution_context_invalid"));
}

TEST_F(ReviewStore, PicksRecordsForTheBackgroundReview) {
  const auto found = plant("order-1");
  Record other_session = samples::record("order-2");
  other_session.binding.session = std::string(32, '6');
  plant(other_session);
  settle(plant("order-3"));
  const auto written =
      write_order_record(*store, samples::binding(), samples::order("order-4", "evo_new"), std::nullopt).value();

  EXPECT_EQ(find_matching_record(*store, samples::binding(), 0, 600s, disk.clock.now()), 0U);
  EXPECT_EQ(find_matching_record(*store, samples::binding(), 1, 600s, disk.clock.now() + 599s), std::nullopt);
  EXPECT_EQ(find_matching_record(*store, samples::binding(), 1, 600s, disk.clock.now() + 600s), 3U);
  EXPECT_EQ(store->records()[3], written);
  (void)found;
}

TEST(ReviewStoreErrors, TellBlockedBeforePending) {
  EXPECT_EQ(review_store_error(true, true), "live_execution_storage_unavailable");
  EXPECT_EQ(review_store_error(false, true), "live_execution_reconciliation_required");
  EXPECT_EQ(review_store_error(false, false), std::nullopt);
}

}  // namespace
}  // namespace quorvane
