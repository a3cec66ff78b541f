/*
 * Tests the path of an order through the store: readiness, the checks before recording, the record
 * itself and the guard before the page. The fixture plants records directly, which gets past the
 * checks and allows states that orders alone could not reach, then compares answers, reported
 * failures and whether the store ended up blocked. Cases that may block a store open a fresh one,
 * because a block outlasts the order that caused it. The last test compares the store's lookups
 * with plain walks over its lists under random changes.
 */
#include "live/execution/dispatch.h"

#include <gtest/gtest.h>

#include <random>

#include "live/execution/review_store.h"
#include "live/execution/testing/samples.h"

namespace quorvane {
namespace {

using samples::store_event;

// Turns both results into one string, so an unexpected refusal shows its code in the test output.
std::string outcome(const Result<>& result) { return result ? "passes" : result.error(); }

class DispatchChecks : public testing::Test {
 protected:
  // Takes a record into the store as if it had been found there at the opening.
  Named<Record> plant(Record record) {
    // `settle` draws from the same counter, so no two planted files get the same number.
    Named<Record> named{samples::file_name(record_prefix, ++planted_), std::move(record)};
    locked()->add_record(named, std::nullopt);
    return named;
  }
  Named<Record> plant(std::string order_id, const std::function<void(Record&)>& change = {}) {
    Record record = samples::record(std::move(order_id));
    if (change) change(record);
    return plant(std::move(record));
  }
  void settle(const Named<Record>& record) {
    locked()->add_no_dispatch_receipt(
        {samples::file_name(no_dispatch_prefix, ++planted_),
         {.reason = "live_arm_expired", .record_file = record.name, .record = record.value}});
  }
  // The mutex is not recursive: a temporary from here holds it until the end of the full
  // expression, so one expression must not call this twice, and a named one must be gone before
  // `store_ready(shared)`.
  LockedStore locked() { return shared.lock().value(); }
  Result<> check(const StoreOrder& order, std::size_t added = 1) {
    return check_dispatch(*locked(), samples::binding(), order, added);
  }

  samples::Disk disk;
  // Built from `disk`, so it has to be declared after it; it is then also destroyed first.
  SharedStore shared{disk.open().value(), disk.failures.sink()};
  int planted_ = 0;
};

TEST_F(DispatchChecks, TakesNoOrderWhileTooManyWaitForSettling) {
  std::vector<Named<Record>> planted;
  for (std::size_t count = 0; count < max_pending_records; ++count) {
    // All of these share the sample's table and round, which `check_dispatch` would refuse from
    // the second one on.
    planted.push_back(plant("order-" + std::to_string(count)));
  }
  EXPECT_EQ(outcome(store_ready(shared)), "live_execution_reconciliation_required");
  // Any one record would do: 16,383 are then left waiting, one below the limit.
  settle(planted[7]);
  EXPECT_EQ(outcome(store_ready(shared)), "passes");
  EXPECT_FALSE(locked()->is_blocked());
  EXPECT_TRUE(disk.failures.events.empty());
}

TEST_F(DispatchChecks, HoldsAtMostTheLargestHistory) {
  // Stops at 32,767 records, one short of full. The even counts, 0 to 32,766, are settled, which
  // makes 16,384 receipts and leaves 16,383 waiting, so the limit on waiting orders stays out of
  // the way.
  for (std::size_t count = 0; count + 1 < max_records; ++count) {
    const auto planted = plant("order-" + std::to_string(count));
    if (count % 2 == 0) settle(planted);
  }
  // The new table keeps the round rule from answering first, as the unsettled records still hold
  // the sample's round.
  EXPECT_EQ(outcome(check(samples::order("new-1", "evo_new"), 1)), "passes");
  EXPECT_EQ(outcome(check(samples::order("new-2", "evo_new"), 2)), "live_execution_reconciliation_required");
  EXPECT_EQ(disk.failures.take(),
            std::vector{store_event("check_dispatch", "history_full",
                                    {{"os", nullptr}, {"records", 32'767}, {"receipts", 16'384}})});
  // The refusal has blocked this store, and a block is answered before a full history. The answer
  // for a full history therefore needs a second store.
  EXPECT_EQ(outcome(store_ready(shared)), "live_execution_storage_unavailable");

  samples::Disk other;
  SharedStore full{other.open().value(), other.failures.sink()};
  for (std::size_t count = 0; count < max_records; ++count) {
    Named<Record> record{samples::file_name(record_prefix, static_cast<int>(count)), samples::record()};
    // Lives for one turn of the loop, so the mutex is free again when `store_ready` asks for it
    // below.
    auto store = full.lock().value();
    store->add_record(record, std::nullopt);
    // Settling each record at once leaves none waiting, so only the size of the history can
    // refuse.
    store->add_no_dispatch_receipt({record.name + "-receipt", {.record_file = record.name, .record = record.value}});
  }
  EXPECT_EQ(outcome(store_ready(full)), "live_execution_history_full");
  EXPECT_FALSE(full.lock().value()->is_blocked());
}

TEST_F(DispatchChecks, RefusesWhatTheStoreCannotAgreeTo) {
  const std::string other_device(64, 'e');
  const std::string other_session(32, '6');
  // One stored record, "order-1" after the change in `stored`, and the order that is checked
  // against it.
  struct Case {
    std::string_view what;
    std::function<void(Record&)> stored;
    StoreOrder order;
    // None means the order passes. "round" stands for the plain refusal that leaves the store
    // usable; any other text is the reason reported when the store is blocked.
    std::optional<std::string_view> refusal;
    bool settled = false;
  };
  StoreOrder cancel = samples::order("order-2");
  cancel.cancel = true;
  // A missing round, in the order or in the record, matches every round of the table, because it
  // cannot be shown to be a different one.
  StoreOrder no_round = samples::order("order-2");
  no_round.round_id.reset();
  // The two rules have different keys: the round goes by account and device, the order id by
  // account and session. So another session still collides on the round but not on the id, and
  // another device the other way round.
  const Case cases[] = {
      {"another round", {}, samples::order("order-2", "evo_table", "round-2"), {}},
      {"another table", {}, samples::order("order-2", "evo_other"), {}},
      {"the same round", {}, samples::order("order-2"), "round"},
      {"the same round, settled without dispatch", {}, samples::order("order-2"), {}, true},
      {"the same round of another session", [&](Record& r) { r.binding.session = other_session; },
       samples::order("order-2"), "round"},
      {"the same round of another device",
       [&](Record& r) { r.binding.device = other_device; },
       samples::order("order-2"),
       {}},
      {"the same round after a cancel", [](Record& r) { r.cancel = true; }, samples::order("order-2"), {}},
      {"a cancel in the same round", {}, cancel, {}},
      {"an order without a round", {}, no_round, "round"},
      {"after a record without a round", [](Record& r) { r.round_id.reset(); },
       samples::order("order-2", "evo_table", "round-9"), "round"},
      {"the same order id", [&](Record& r) { r.binding.device = other_device; }, samples::order("order-1", "evo_other"),
       "duplicate_order"},
      {"the same order id of another session",
       [&](Record& r) { r.binding.session = other_session; },
       samples::order("order-1", "evo_other"),
       {}},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    samples::Disk fresh;
    SharedStore store{fresh.open().value(), fresh.failures.sink()};
    Record stored = samples::record("order-1");
    if (item.stored) item.stored(stored);
    const Named<Record> named{samples::file_name(record_prefix, 1), stored};
    store.lock().value()->add_record(named, std::nullopt);
    if (item.settled) {
      store.lock().value()->add_no_dispatch_receipt(
          {samples::file_name(no_dispatch_prefix, 1), {.record_file = named.name, .record = stored}});
    }

    // The lock ends with this statement, which leaves the store free for the `store_ready` calls
    // below.
    const std::string checked = outcome(check_dispatch(*store.lock().value(), samples::binding(), item.order, 1));
    if (!item.refusal) {
      EXPECT_EQ(checked, "passes");
    } else if (*item.refusal == "round") {
      EXPECT_EQ(checked, "live_round_already_dispatched");
      EXPECT_TRUE(fresh.failures.events.empty());
      EXPECT_EQ(outcome(store_ready(store)), "passes");
    } else {
      EXPECT_EQ(checked, "live_execution_reconciliation_required");
      EXPECT_EQ(fresh.failures.take().at(0).reason, *item.refusal);
      EXPECT_EQ(outcome(store_ready(store)), "live_execution_storage_unavailable");
    }
  }
}

// A record that went to the archive or the quarantine is gone from the lists, but its order went out once: the same
// order id must not be recorded and sent a second time. Only that order is refused; the store goes on.
TEST_F(DispatchChecks, RefusesAloneAnOrderIdWhoseRecordLeftTheStore) {
  plant("order-1");
  remove_record_with_receipts(*locked(), 0, [](const std::string&) { return true; });
  ASSERT_TRUE(locked()->records().empty());
  EXPECT_EQ(outcome(check(samples::order("order-1", "evo_other"))), "live_order_id_taken");
  EXPECT_EQ(disk.failures.take(), std::vector{store_event("check_dispatch", "moved_out_order", {{"records", 0}})});
  EXPECT_FALSE(locked()->is_blocked());
  // This order has the table and round of the removed record: a record that left the store keeps
  // its order id taken but no longer holds its round.
  EXPECT_EQ(outcome(check(samples::order("order-2"))), "passes");
  const Binding binding = samples::binding();
  const std::size_t files = disk.names_in().size();
  EXPECT_EQ(record_before_dispatch(shared, &binding, samples::order("order-1", "evo_other"), std::nullopt),
            fail("live_order_id_taken"));
  EXPECT_EQ(disk.names_in().size(), files) << "nothing was written for the refused order";

  // What an earlier run noted down is asked of the disk, and a disk that cannot answer keeps the order back.
  const Path taken = samples::store_folder / "taken";
  // Put straight into the folder after the opening, so the store has to look at the disk to find
  // it.
  disk.files.put(taken / taken_order_name(samples::account, samples::session, "order-3"), "");
  EXPECT_EQ(outcome(check(samples::order("order-3"))), "live_order_id_taken");
  // Fails only the status queries inside the "taken" folder; all other file operations go on
  // working.
  disk.files.failure = [](std::string_view operation, const Path& path) {
    return operation == "status" && path.parent_path().filename() == "taken" ? std::optional(IoError{io_kind::other, 5})
                                                                             : std::nullopt;
  };
  EXPECT_EQ(outcome(check(samples::order("order-4"))), "live_order_id_taken");
  disk.files.failure = nullptr;
  // The same id passes once the disk answers again, so the refusal above was neither remembered
  // nor turned into a block.
  EXPECT_EQ(outcome(check(samples::order("order-4"))), "passes");
  EXPECT_FALSE(locked()->is_blocked());
}

TEST_F(DispatchChecks, RefusesABindingOfAnotherServer) {
  Binding binding = samples::binding();
  // The order is new in every respect, so only the origin can be the cause.
  binding.origin = "https://other.test";
  EXPECT_EQ(record_before_dispatch(shared, &binding, samples::order("order-1"), std::nullopt),
            fail("live_execution_reconciliation_required"));
  EXPECT_EQ(disk.failures.take(), std::vector{store_event("check_dispatch", "origin_mismatch",
                                                          {{"os", nullptr}, {"records", 0}, {"receipts", 0}})});
  EXPECT_TRUE(disk.names_in().size() == 1 && locked()->is_blocked());
}

TEST_F(DispatchChecks, RecordsBeforeDispatchOrRefusesWithTheStoresText) {
  const Binding binding = samples::binding();
  // Without a binding the call fails before it locks or reads the store.
  EXPECT_EQ(record_before_dispatch(shared, nullptr, samples::order("order-1"), std::nullopt),
            fail("live_binding_required"));
  const auto recorded = record_before_dispatch(shared, &binding, samples::order("order-1"), "srv-1");
  ASSERT_TRUE(recorded);
  // The file is complete when the call returns, so the order is on disk before anything can be
  // sent.
  EXPECT_EQ(disk.files.content(samples::store_folder / recorded->name), record_text(recorded->value));
  // A plain refusal, so the store is still open for the write that is made to fail next.
  EXPECT_EQ(record_before_dispatch(shared, &binding, samples::order("order-2"), std::nullopt),
            fail("live_round_already_dispatched"));

  disk.files.failure = [](std::string_view operation, const Path&) {
    return operation == "create_flushed" ? std::optional(IoError{io_kind::permission_denied, 13}) : std::nullopt;
  };
  // A table of its own gets this order past the round rule and as far as the write.
  EXPECT_EQ(record_before_dispatch(shared, &binding, samples::order("order-3", "evo_other"), std::nullopt),
            fail("live_execution_storage_unavailable"));
  disk.files.failure = nullptr;
  // The disk works again and the table is new, yet the order is refused: the failed write has
  // blocked the store for good.
  EXPECT_EQ(record_before_dispatch(shared, &binding, samples::order("order-4", "evo_third"), std::nullopt),
            fail("live_execution_storage_unavailable"));
  // Only the failed write is reported; the order after it was refused silently by the readiness
  // check. The count of 1 shows that the failed record was not added.
  EXPECT_EQ(disk.failures.take(),
            std::vector{store_event("record", "permissiondenied", {{"os", 13}, {"records", 1}, {"receipts", 0}})});
  EXPECT_EQ(locked()->records().size(), 1U);
}

TEST_F(DispatchChecks, RefusesEveryUseOfAnAbsentStore) {
  samples::Failures failures;
  // The fixture holds the store, so a second opening fails.
  EXPECT_FALSE(open_shared_store(disk.services(), samples::data_folder, samples::origin).is_open());
  EXPECT_EQ(disk.failures.take().at(0).stage, "lock");
  const SharedStore absent(failures.sink());
  const Binding binding = samples::binding();
  EXPECT_EQ(outcome(store_ready(absent)), "live_execution_storage_unavailable");
  EXPECT_EQ(record_before_dispatch(absent, &binding, samples::order("order-1"), std::nullopt),
            fail("live_execution_storage_unavailable"));
  // One report for each attempt to lock: the readiness check and the recording.
  EXPECT_EQ(failures.take(), std::vector(2, store_event("use", "not_open")));
}

TEST_F(DispatchChecks, GuardsTheLastStepBeforeThePage) {
  const Binding binding = samples::binding();
  // Times are handed to the guard as arguments, so no case has to wait for the deadline.
  const Instant deadline = disk.clock.now() + 2s;
  const auto passes = [](Instant) { return std::optional<std::string>(); };
  // The inner lambda copies the code, since it is called long after `halts` has returned.
  const auto halts = [](std::string code) { return [code](Instant) { return std::optional(code); }; };
  struct Case {
    std::string_view what;
    bool with_binding;
    Instant now;
    ArmingCheck check;
    std::string_view outcome;
    // The reason in the one receipt expected, or none when the store must hold no receipt.
    std::optional<std::string_view> receipt;
  };
  // Only the closed window and the expired arming leave a receipt. The loss limit stops the order
  // just as surely, but its record stays unsettled.
  const Case cases[] = {
      {"in time", true, deadline - 1ms, passes, "passes", {}},
      {"at the deadline", true, deadline, passes, "live_bet_window_closed", "live_bet_window_closed"},
      {"an expired arming", true, deadline - 1ms, halts("live_arm_expired"), "live_arm_expired", "live_arm_expired"},
      {"a loss limit", true, deadline - 1ms, halts("live_loss_limit"), "live_loss_limit", {}},
      {"no arming", false, deadline - 1ms, passes, "live_binding_mismatch", {}},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    samples::Disk fresh;
    SharedStore store{fresh.open().value(), fresh.failures.sink()};
    const auto recorded = record_before_dispatch(store, &binding, samples::order("order-1"), std::nullopt).value();
    EXPECT_EQ(outcome(record_not_dispatched(store, item.with_binding ? &binding : nullptr, item.check, recorded,
                                            deadline, item.now)),
              item.outcome);
    const auto& receipts = store.lock().value()->no_dispatch_receipts();
    ASSERT_EQ(receipts.size(), item.receipt ? 1U : 0U);
    if (item.receipt) EXPECT_EQ(receipts[0].value.reason, *item.receipt);
  }

  // Another binding blocks the store; a blocked store lets nothing through.
  const auto recorded = record_before_dispatch(shared, &binding, samples::order("order-1"), std::nullopt).value();
  Binding rearmed = binding;
  // Account, session and device are unchanged: a different epoch alone makes it another binding.
  rearmed.epoch += 1;
  EXPECT_EQ(outcome(record_not_dispatched(shared, &rearmed, passes, recorded, deadline, disk.clock.now())),
            "live_binding_mismatch");
  EXPECT_EQ(disk.failures.take(), std::vector{store_event("pre_dispatch", "binding_mismatch",
                                                          {{"os", nullptr}, {"records", 1}, {"receipts", 0}})});
  // The binding is right and the time is early, so only the block left by the call above can
  // refuse.
  EXPECT_EQ(outcome(record_not_dispatched(shared, &binding, passes, recorded, deadline, disk.clock.now())),
            "live_execution_storage_unavailable");
  // At the deadline the guard tries to write a receipt, which a blocked store refuses; that
  // failure replaces "live_bet_window_closed".
  EXPECT_EQ(outcome(record_not_dispatched(shared, &binding, passes, recorded, deadline, deadline)),
            "live_execution_storage_unavailable");
}

TEST_F(DispatchChecks, KeepsTheLastContextCheckUntilTaken) {
  samples::Failures failures;
  EXPECT_EQ(record_context_invalid(failures.sink(), "parse_v2", "version"), "live_execution_context_invalid");
  EXPECT_EQ(record_context_invalid(failures.sink(), "observe", "day"), "live_execution_context_invalid");
  EXPECT_EQ(failures.take(),
            (std::vector<LiveFailure>{{.flow = "live_context", .stage = "parse_v2", .reason = "version"},
                                      {.flow = "live_context", .stage = "observe", .reason = "day"}}));
  // The slot holds one check, so "day" has replaced "version" although nobody had taken it.
  EXPECT_EQ(take_last_context_check(), "day");
  EXPECT_EQ(take_last_context_check(), std::nullopt);
}

// The index behind the checks answers as a walk over the lists would, whatever was added and removed.
TEST_F(DispatchChecks, AnswersLikeAWalkOverTheStore) {
  const int given = testing::UnitTest::GetInstance()->random_seed();
  // GoogleTest gives 0 when no seed was set. The fallback lies between 1 and 99,999, a range that
  // the flag in the trace accepts, so a failing run can be repeated.
  const unsigned seed = given != 0 ? static_cast<unsigned>(given) : std::random_device{}() % 99'999 + 1;
  SCOPED_TRACE("replay with --gtest_random_seed=" + std::to_string(seed));
  std::mt19937 random(seed);
  // Gives 0 to `count` - 1. `count` must be above 0, which is why the steps below first make sure
  // that there are records.
  const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
  const auto maybe = [&](std::string text) { return pick(4) == 0 ? std::nullopt : std::optional(std::move(text)); };
  // The ranges are small on purpose: 40 ids, two devices, two sessions, three tables and three
  // rounds or none make collisions frequent.
  const auto random_record = [&] {
    Record record = samples::record("order-" + std::to_string(pick(40)));
    record.binding.device = std::string(64, "de"[pick(2)]);
    record.binding.session = std::string(32, "56"[pick(2)]);
    record.table_id = "table-" + std::to_string(pick(3));
    record.round_id = maybe("round-" + std::to_string(pick(3)));
    record.cancel = pick(5) == 0;
    return record;
  };
  // A receipt settles here by equal record content, while `walk_pending` goes by file name. With
  // two copies of a record under different names, one no-dispatch receipt frees the round of both
  // but leaves one copy waiting. Resume receipts end the waiting without freeing the round.
  const auto walk_holds_round = [](const ExecutionStore& store, const Record& probe) {
    return std::ranges::any_of(store.records(), [&](const auto& stored) {
      const Record& record = stored.value;
      const bool settled = std::ranges::any_of(store.no_dispatch_receipts(),
                                               [&](const auto& receipt) { return receipt.value.record == record; });
      return !record.cancel && record.binding.account == probe.binding.account &&
             record.binding.device == probe.binding.device && record.table_id == probe.table_id &&
             (!record.round_id || !probe.round_id || record.round_id == probe.round_id) && !settled;
    });
  };
  const auto walk_pending = [](const ExecutionStore& store) {
    return std::ranges::count_if(store.records(), [&](const auto& record) {
      const auto names = [&](const auto& receipt) { return receipt.value.record_file == record.name; };
      return std::ranges::none_of(store.no_dispatch_receipts(), names) &&
             std::ranges::none_of(store.resume_receipts(), names);
    });
  };

  for (int step = 0; step < 600; ++step) {
    auto store = locked();
    // 0 to 3 add a record, as does any draw while the store is empty; 4 and 5 add a no-dispatch
    // receipt, 6 a resume receipt, 7 removes a record, and 8 and 9 change nothing.
    const int action = pick(10);
    if (action < 4 || store->records().empty()) {
      // About one addition in six repeats a stored record under a new file name, to test that the
      // index counts copies.
      Record record = pick(6) == 0 && !store->records().empty()
                          ? store->records()[pick(static_cast<int>(store->records().size()))].value
                          : random_record();
      store->add_record({samples::file_name(record_prefix, ++planted_), std::move(record)}, std::nullopt);
    } else if (action < 6) {
      const auto& target = store->records()[pick(static_cast<int>(store->records().size()))];
      store->add_no_dispatch_receipt(
          {samples::file_name(no_dispatch_prefix, ++planted_), {.record_file = target.name, .record = target.value}});
    } else if (action < 7) {
      const auto& target = store->records()[pick(static_cast<int>(store->records().size()))];
      store->add_resume_receipt(
          {samples::file_name(resume_prefix, ++planted_), {.record_file = target.name, .record = target.value}});
    } else if (action < 8) {
      // An equal copy may remain, so the index must not forget an order id or a round just because
      // one holder left.
      remove_record_with_receipts(*store, pick(static_cast<int>(store->records().size())),
                                  [](const std::string&) { return false; });
    }
    // Drawn from the same ranges as the records, so both answers, held and not held, come up
    // often.
    const Record probe = random_record();
    ASSERT_EQ(store->holds_round(probe.binding.account, probe.binding.device, probe.table_id, probe.round_id),
              walk_holds_round(*store, probe));
    // The account is not compared because `random_record` never varies it.
    const bool held = std::ranges::any_of(store->records(), [&](const auto& stored) {
      return stored.value.binding.session == probe.binding.session && stored.value.order_id == probe.order_id;
    });
    ASSERT_EQ(store->holds_order(probe.binding.account, probe.binding.session, probe.order_id), held);
    ASSERT_EQ(store->pending_count(), static_cast<std::size_t>(walk_pending(*store)));
  }
}

}  // namespace
}  // namespace quorvane
