#include "live/execution/writes.h"

#include <gtest/gtest.h>

#include "live/execution/testing/samples.h"

namespace quorvane {
namespace {

using samples::store_event;

class StoreWrites : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store); }

  // Fails the next disk operation of this name with a full disk.
  void fail_next(std::string_view operation) {
    disk.files.failure = [this, operation = std::string(operation)](std::string_view asked, const Path&) {
      if (asked != operation) return std::optional<IoError>();
      disk.files.failure = nullptr;
      return std::optional(IoError{"StorageFull", 28});
    };
  }

  Named<Record> record_order(const std::string& order_id) {
    return write_order_record(*store, samples::binding(), samples::order(order_id), std::nullopt).value();
  }

  samples::Disk disk;
  Result<ExecutionStore> store = disk.open();
};

TEST_F(StoreWrites, RecordsAnOrderFlushedUnderANewName) {
  StoreOrder order = samples::order("order-1");
  order.round_id.reset();
  order.side.reset();
  order.amount.reset();
  disk.clock.block_for(5s);
  const auto written = write_order_record(*store, samples::binding(), order, "srv-9");
  ASSERT_TRUE(written);
  EXPECT_TRUE(is_store_file_name(written->name, "unknown-"));
  EXPECT_EQ(written->value.server_order_id, "srv-9");
  EXPECT_EQ(written->value.round_id, std::nullopt);
  EXPECT_EQ(disk.files.content(samples::store_folder / written->name), record_text(written->value));
  EXPECT_NE(record_text(written->value).find(R"("roundId":null,"side":null,"amount":null)"), std::string::npos);
  EXPECT_EQ(store->records(), std::vector{*written});
  EXPECT_EQ(store->written_at(written->name), disk.clock.now());
  EXPECT_NE(record_order("order-2").name, written->name);
}

TEST_F(StoreWrites, WritesAFileOfTheLargestSizeAndNoLarger) {
  StoreOrder order = samples::order("order-1");
  order.table_id.clear();
  const std::size_t room =
      max_file_bytes - record_text(write_order_record(*store, samples::binding(), order, {})->value).size();
  order.order_id = "order-2";
  order.table_id = std::string(room, 't');
  ASSERT_TRUE(write_order_record(*store, samples::binding(), order, {}));

  order.order_id = "order-3";
  order.table_id += "t";
  EXPECT_EQ(write_order_record(*store, samples::binding(), order, {}), fail("live_execution_storage_unavailable"));
  EXPECT_EQ(store->records().size(), 2U);
  EXPECT_EQ(disk.names_in().size(), 3U);
  EXPECT_TRUE(store->is_blocked());
  EXPECT_EQ(disk.failures.take(),
            std::vector{store_event("record", "too_big", {{"os", nullptr}, {"records", 2}, {"receipts", 0}})});
}

TEST_F(StoreWrites, BlocksTheStoreOnAFailedFlushAndKeepsTheLeftoverForTheNextOpening) {
  const Named<Record> first = record_order("order-1");
  fail_next("create_flushed");
  EXPECT_EQ(write_order_record(*store, samples::binding(), samples::order("order-2"), std::nullopt),
            fail("live_execution_storage_unavailable"));
  EXPECT_TRUE(store->is_blocked());
  EXPECT_EQ(store->records(), std::vector{first});
  EXPECT_EQ(disk.failures.take(),
            std::vector{store_event("record", "storagefull", {{"os", 28}, {"records", 1}, {"receipts", 0}})});
  EXPECT_EQ(write_no_dispatch_receipt(*store, first, "live_arm_expired"), fail("live_execution_storage_unavailable"));
  EXPECT_TRUE(disk.failures.events.empty());

  // The half-written file is found again at the next start, and set aside.
  store = fail("closed");
  const auto reopened = disk.open();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->records(), std::vector{first});
  EXPECT_EQ(disk.failures.take().at(0).fields.back().second, "parse 1");
}

TEST_F(StoreWrites, SettlesARecordThatWasNotDispatched) {
  const Named<Record> recorded = record_order("order-1");
  ASSERT_TRUE(write_no_dispatch_receipt(*store, recorded, "live_bet_window_closed"));
  ASSERT_EQ(store->no_dispatch_receipts().size(), 1U);
  const auto& [name, receipt] = store->no_dispatch_receipts()[0];
  EXPECT_TRUE(is_store_file_name(name, "no-dispatch-"));
  EXPECT_EQ(receipt, (NoDispatchReceipt{
                         .reason = "live_bet_window_closed", .record_file = recorded.name, .record = recorded.value}));
  EXPECT_EQ(disk.files.content(samples::store_folder / name),
            R"({"version":1,"kind":"native_no_dispatch","source":"native_dispatch_guard","phase":"before_eval",)"
            R"("reason":"live_bet_window_closed","recordFile":")" +
                recorded.name + R"(","record":)" + record_text(recorded.value) + "}");
  EXPECT_EQ(store->pending_count(), 0U);
}

TEST_F(StoreWrites, RefusesAReceiptThatDoesNotFitAndBlocksTheStore) {
  const Named<Record> recorded = record_order("order-1");
  Named<Record> other_amount = recorded;
  other_amount.value.amount = 5'000;
  Named<Record> unknown = recorded;
  unknown.name = samples::file_name(record_prefix, 9);
  struct Case {
    std::string_view reason;
    Named<Record> record;
    std::string_view receipt_reason;
    bool settled_before = false;
  };
  const Case cases[] = {
      {"receipt_reason", recorded, "live_loss_limit"},
      {"record_mismatch", other_amount, "live_arm_expired"},
      {"record_mismatch", unknown, "live_arm_expired"},
      {"receipt_duplicate", recorded, "live_arm_expired", true},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.reason);
    samples::Disk fresh;
    auto opened = fresh.open();
    fresh.put(recorded.name, record_text(recorded.value));
    opened->add_record(recorded, std::nullopt);
    if (item.settled_before) ASSERT_TRUE(write_no_dispatch_receipt(*opened, recorded, "live_bet_window_closed"));
    const std::size_t receipts = opened->receipt_count();

    EXPECT_EQ(write_no_dispatch_receipt(*opened, item.record, item.receipt_reason),
              fail("live_execution_storage_unavailable"));
    EXPECT_TRUE(opened->is_blocked());
    EXPECT_EQ(opened->receipt_count(), receipts);
    EXPECT_EQ(fresh.failures.take(),
              std::vector{store_event("no_dispatch", std::string(item.reason),
                                      {{"os", nullptr}, {"records", 1}, {"receipts", receipts}})});
  }
}

TEST_F(StoreWrites, SettlesAReviewedRecord) {
  record_order("order-1");
  const Named<Record> second = record_order("order-2");
  const ResumeReview review = samples::review(second.value);
  ASSERT_TRUE(write_resume_receipt(*store, 1, second.value, review));
  ASSERT_EQ(store->resume_receipts().size(), 1U);
  const auto& [name, receipt] = store->resume_receipts()[0];
  EXPECT_EQ(receipt, (ResumeReceipt{.record_file = second.name, .record = second.value, .review = review}));
  EXPECT_EQ(parse_record<ResumeReceipt>(*disk.files.content(samples::store_folder / name)), receipt);
  EXPECT_EQ(store->pending_count(), 1U);

  fail_next("create_flushed");
  EXPECT_EQ(write_resume_receipt(*store, 1, second.value, review), fail("live_execution_storage_unavailable"));
  EXPECT_EQ(disk.failures.take().at(0).stage, "resume_receipt");
  EXPECT_EQ(store->resume_receipts().size(), 1U);
}

}  // namespace
}  // namespace quorvane
