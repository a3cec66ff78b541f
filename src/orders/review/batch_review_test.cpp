/*
 * Runs the batch review against a fake server, a fake clock and records left on disk. Tests of the
 * throttle and of the summary event start it through maybe_start_batch_review, the others call
 * batch_review directly and look at its summary. Each then compares the requests sent, the records
 * and receipts that remain, the files moved and the failures reported. Server handlers are swapped
 * in places to make a request fail or to change the state in the middle of a run.
 */
#include "orders/review/batch_review.h"

#include <gtest/gtest.h>

#include "orders/review/single_review.h"
#include "orders/testing/orders_world.h"
#include "orders/testing/review_server.h"

namespace quorvane {
namespace {

// The number goes into the order, round and server ids, so no two records are equal; equal ones
// would share one position in the review. Number 1 gives a server id of 31 zeros and a 1.
Record stored(int number) {
  Record record = samples::record("order-" + std::to_string(number));
  record.round_id = "round-" + std::to_string(number);
  record.server_order_id = fmt::format("{:032x}", number);
  return record;
}

class BatchReview : public OrdersWorld, public testing::Test {
 protected:
  BatchReview() { arm(); }

  // Binds the arming to the bridge session currently open, without which the snapshot fails with a
  // binding mismatch. Tests call it again after dropping the arming.
  void arm() {
    Binding binding = samples::binding();
    binding.bridge = bridge_session;
    live->state().arming = Arming{.binding = binding};
  }

  // Goes past the throttle, so a test can run several reviews without moving the clock 300 s.
  std::optional<TidySummary> review() { return run(batch_review(*live, *bridge, bridge_session)); }

  // The number of records in each request, over both id lists, in the order sent.
  std::vector<std::size_t> batch_sizes() const {
    std::vector<std::size_t> sizes;
    for (const Json& payload : server.payloads("live.orderResumeReviewBatch")) {
      sizes.push_back(payload.at("body").at("orderIds").size() + payload.at("body").at("clientOrderIds").size());
    }
    return sizes;
  }

  ReviewServer reviews{server};
};

TEST_F(BatchReview, StartsAtMostOncePer300SecondsAndNeverTwiceAtATime) {
  leave_on_disk({stored(1)});
  // Someone holds the bridge session, so the review waits there as long as the test likes.
  std::optional held = bridge->slot_lock.try_acquire();
  // The second call finds a review running, and so does the one after 300 s: a run still in
  // progress blocks a new one even when the interval has passed.
  maybe_start_batch_review(live, bridge, bridge_session);
  maybe_start_batch_review(live, bridge, bridge_session);
  loop.advance(300s);
  maybe_start_batch_review(live, bridge, bridge_session);
  EXPECT_TRUE(live->review.is_running);
  // Lets the waiting review through.
  held.reset();
  loop.run_until_idle();
  EXPECT_EQ(server.payloads("live.orderResumeReviewBatch").size(), 1U) << "one run";
  EXPECT_FALSE(live->review.is_running);

  // Starts at once, because the interval counts from the first start and not from its end or from
  // the refused calls.
  maybe_start_batch_review(live, bridge, bridge_session);
  loop.run_until_idle();
  EXPECT_EQ(server.payloads("live.orderResumeReviewBatch").size(), 2U) << "300 s after the last start";
  // One second short of the interval since the second start.
  loop.advance(299s);
  maybe_start_batch_review(live, bridge, bridge_session);
  loop.run_until_idle();
  EXPECT_EQ(server.payloads("live.orderResumeReviewBatch").size(), 2U) << "299.x s is too soon";
}

TEST_F(BatchReview, AsksAboutTheArmingsOpenRecordsOnceTheyAreOldEnough) {
  std::vector<Record> on_disk;
  for (int number = 1; number <= 65; ++number) on_disk.push_back(stored(number));
  Record other_session = stored(66);
  // Same account and device, but a session other than that of the arming, so it must not be asked
  // about.
  other_session.binding.session = std::string(32, '6');
  on_disk.push_back(other_session);
  leave_on_disk(on_disk);
  {
    const LockedStore store = *live->store.lock();
    // A record named by a receipt is settled and drops out of the review.
    ASSERT_TRUE(write_no_dispatch_receipt(*store, store->records()[0], "live_bet_window_closed"));
  }
  // Written by this process now, so its age counts from here, unlike the records found on disk.
  const Named<Record> young = record_order("young", std::string(32, 'a'));
  loop.advance(599s);

  const auto summary = review();
  ASSERT_TRUE(summary);
  // 65 less the one with a receipt is 64, which fills one chunk exactly and needs no second, empty
  // request.
  EXPECT_EQ(batch_sizes(), (std::vector<std::size_t>{64}))
      << "64 of the 65 from the disk, without the one with a receipt, the other session's and the young one";
  EXPECT_EQ(summary->records, 64U);
  EXPECT_EQ(summary->left, 64U) << "the server knows none of them";
  EXPECT_EQ(summary->batch_calls, 1U);

  // Brings the young record to exactly 600 s, which is old enough.
  loop.advance(1s);
  // Drops the first run's requests, so the sizes below belong to the second run alone.
  server.requests.clear();
  (void)review();
  // The first run settled nothing, so the same 64 are asked about again and the young one spills
  // into a second chunk.
  ASSERT_EQ(batch_sizes(), (std::vector<std::size_t>{64, 1}));
  EXPECT_EQ(server.payloads("live.orderResumeReviewBatch")[1].at("body").at("orderIds"), Json({std::string(32, 'a')}))
      << "600 s after this process wrote it";
}

TEST_F(BatchReview, ReceiptsWhatAppliesAndSetsAsideWhatDoesNot) {
  const Record resumed = stored(1);
  const Record not_applying = stored(2);
  const Record same_review = stored(3);
  const Record mismatched = stored(4);
  const Record old = stored(5);
  const Record unanswered = stored(6);
  leave_on_disk({resumed, not_applying, same_review, mismatched, old, unanswered});
  // Updated 5 s before the latest review at 12:00:05, so it gets its receipt but is too recent to
  // be archived.
  reviews.knows(resumed, "51", "2024-05-01T12:00:00Z");
  reviews.knows(not_applying, "52");
  // The review can be read, but with this status it doesn't apply to the record.
  reviews.review_of(not_applying.order_id)["order"]["status"] = "sent";
  // Shares review 51 with the first record, which has used it by then.
  reviews.knows(same_review, "51");
  reviews.knows(mismatched, "54");
  // The reply names another server id than the record is linked to, so it fails when the reply is
  // sorted and is the one failure reported.
  reviews.review_of(mismatched.order_id)["order"]["id"] = std::string(32, 'f');
  // Updated 65 s before the latest review, past the 30 s limit, so it gets a receipt and is
  // archived in the same run.
  reviews.knows(old, "55", "2024-05-01T11:59:00Z");
  reviews.unanswered.insert(unanswered.order_id);

  const auto summary = review();
  ASSERT_TRUE(summary);
  EXPECT_EQ(
      write_json(*summary),
      write_json(TidySummary{
          .records = 6, .reviewed = 2, .quarantined = 3, .archived = 1, .left = 1, .batch_calls = 1, .elapsed_ms = 0}));
  // The three set aside and the archived one are gone; the unanswered one stays for a later run.
  EXPECT_EQ(stored_records(), (std::vector<Record>{resumed, unanswered}));
  // Two receipts were written, but that of the old record moved to the archive with it, which
  // makes the two archive files below.
  EXPECT_EQ(resume_receipt_count(), 1U);
  EXPECT_EQ(files_in("quarantine").size(), 3U);
  // The latest review was made at 12:00:05; the old order was updated more than 30 s before.
  EXPECT_EQ(files_in("archive/20240501").size(), 2U);
  const auto failures = take_failures();
  ASSERT_EQ(failures.size(), 1U);
  EXPECT_EQ(failures[0].reason, "linked_review_mismatch");
}

TEST_F(BatchReview, AppliesWhatItHasAfterAFailedRequestAndSendsTheSummary) {
  std::vector<Record> on_disk;
  for (int number = 1; number <= 130; ++number) on_disk.push_back(stored(number));
  leave_on_disk(on_disk);
  reviews.knows(on_disk[0], "61", "2024-05-01T12:00:00Z");
  int batches = 0;
  // Keeps the normal handler, so that the replacement can pass the other requests on to it.
  const auto answer = server.handlers["live.orderResumeReviewBatch"];
  server.handlers["live.orderResumeReviewBatch"] = [&](const Json& payload) {
    // Refuses the second request only. With 130 records a third one for the last 2 would follow if
    // the review didn't stop.
    return ++batches == 2 ? ServerAnswer::refused("bridge_deadline_exceeded") : answer(payload);
  };

  // Started through the throttle because the event is sent by the task around batch_review, not by
  // batch_review itself.
  maybe_start_batch_review(live, bridge, bridge_session);
  loop.run_until_idle();
  EXPECT_EQ(batch_sizes(), (std::vector<std::size_t>{64, 64})) << "no third request";
  EXPECT_EQ(resume_receipt_count(), 1U);
  const auto tidy = arm_events("tidy");
  ASSERT_EQ(tidy.size(), 1U);
  // Of the 64 records answered, one was reviewed and 63 were unknown to the server. With the 66
  // never answered, 129 are left.
  EXPECT_EQ(tidy[0], Json({{"records", 130},
                           {"reviewed", 1},
                           {"quarantined", 0},
                           {"archived", 0},
                           {"left", 129},
                           {"batchCalls", 2},
                           {"elapsedMs", 0}}));
  const auto failures = take_failures();
  ASSERT_EQ(failures.size(), 1U);
  EXPECT_EQ(failures[0], (RecordedFailure{"live_tidy",
                                          "batch_call",
                                          "bridge_deadline_exceeded",
                                          {{"calls", 2}, {"answered", 64}, {"records", 130}, {"elapsedMs", 0}}}));
}

TEST_F(BatchReview, ChangesNothingOnceTheArmingOrTheBridgeSessionChanged) {
  const Record first = stored(1);
  leave_on_disk({first});
  reviews.knows(first, "71");
  const auto answer = server.handlers["live.orderResumeReviewBatch"];
  server.handlers["live.orderResumeReviewBatch"] = [&](const Json& payload) {
    // Drops the arming while the request is under way, between the snapshot and the applying.
    live->drop_arming();
    return answer(payload);
  };
  EXPECT_EQ(review(), std::nullopt);
  EXPECT_EQ(resume_receipt_count(), 0U);
  EXPECT_TRUE(take_failures().empty()) << "a changed arming is no failure";

  arm();
  server.handlers["live.orderResumeReviewBatch"] = [&](const Json& payload) {
    // The same moment, but now the bridge session closes and the arming stays. This one is
    // reported.
    bridge->session->close(CloseReason::replaced);
    return answer(payload);
  };
  EXPECT_EQ(review(), std::nullopt);
  EXPECT_EQ(resume_receipt_count(), 0U);
  const auto failures = take_failures();
  ASSERT_FALSE(failures.empty());
  // Looks at the last failure, as the run may have reported others before it.
  EXPECT_EQ(failures.back(), (RecordedFailure{"live_tidy", "finish", "bridge_session_closed", {{"records", 1}}}));

  // The arming still names the closed session, so the review already stops at the snapshot.
  bridge_session = open_bridge_session();
  EXPECT_EQ(review(), std::nullopt) << "the arming was made on the other session";
  EXPECT_EQ(take_failures(), (std::vector<RecordedFailure>{{"live_tidy", "snapshot", "live_binding_mismatch", {}}}));
}

}  // namespace
}  // namespace quorvane
