/*
 * Runs small coroutines through the semaphore, the promise and the blocking pool, and checks the
 * order in which they finish and what they leave behind. The timing tests step a fake loop by
 * hand, so seconds of waiting can be traced exactly. The pool and panic tests use real threads and
 * swap the process-wide panic handler, which they put back before their locals go.
 */
#include "base/async.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/result.h"
#include "base/semaphore.h"
#include "base/testing/fake_event_loop.h"

namespace quorvane {
namespace {

Task<> hold(EventLoop& loop, Semaphore& lock, Duration patience, std::string name, std::vector<std::string>& log) {
  const auto permit = co_await lock.acquire_until(loop.now() + patience);
  log.push_back(permit ? name : name + " gave up");
  if (permit) co_await sleep_for(loop, 1s);
}

TEST(Semaphore, ServesInOrderAndSkipsWhoGaveUp) {
  FakeEventLoop loop;
  Semaphore lock(loop);
  std::vector<std::string> log;
  loop.spawn(hold(loop, lock, 5s, "a", log));
  loop.spawn(hold(loop, lock, 500ms, "b", log));
  loop.spawn(hold(loop, lock, 5s, "c", log));
  loop.spawn(hold(loop, lock, 5s, "d", log));
  // "a" holds the permit from 0 to 1 s, "b" gives up at 500 ms, and "c" takes over at 1 s until 2
  // s. So at 1.5 s nothing is free and only "d" waits.
  loop.advance(1500ms);
  EXPECT_FALSE(lock.try_acquire());
  EXPECT_EQ(lock.waiting(), 1U);
  loop.advance(10s);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b gave up", "c", "d"}));
  EXPECT_EQ(lock.available(), 1U);
}

TEST(EventLoop, DroppedTasksNeverResumeAndGiveBackTheirPermits) {
  FakeEventLoop loop;
  Semaphore lock(loop);
  std::vector<std::string> log;
  loop.spawn(hold(loop, lock, 5s, "a", log));
  loop.spawn(hold(loop, lock, 5s, "b", log));
  loop.run_until_idle();
  // Destroying the frame of "a" also destroys its permit, which frees the semaphore. "b" dies
  // while queued, so it logs neither its name nor that it gave up.
  loop.drop_tasks();
  loop.advance(10s);
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  EXPECT_EQ(lock.available(), 1U);
}

TEST(Promise, TakesOneValueAndNoneAfterTheDeadline) {
  FakeEventLoop loop;
  const Promise<int> early(loop);
  EXPECT_TRUE(early.resolve(1));
  EXPECT_FALSE(early.resolve(2));
  // The promise is already settled, so no timer starts and even a zero limit yields the value.
  EXPECT_EQ(loop.run(early.wait_for(0s)), 1);

  const Promise<int> late(loop);
  EXPECT_EQ(loop.run(late.wait_for(1s)), std::nullopt);
  EXPECT_FALSE(late.resolve(3));
}

Task<Result<int>> doubled(EventLoop& loop, Result<int> input) {
  const int value = CO_TRY(co_await run_blocking(loop, [input] { return input; }));
  co_return 2 * value;
}

Task<> work_then_panic(SystemEventLoop& loop, std::vector<Result<int>>& results) {
  results.push_back(co_await doubled(loop, 21));
  co_await sleep_for(loop, 1ms);
  results.push_back(co_await doubled(loop, fail("refused")));
  // The pool catches this exception and the await throws it again on the loop. The line after it
  // is therefore skipped, and the root coroutine reports the panic to the handler, which stops the
  // loop.
  co_await run_blocking(loop, [] { panic("broken"); });
  results.emplace_back(0);
}

TEST(SystemEventLoop, CarriesResultsAndPanicsBackFromThePool) {
  const auto loop = SystemEventLoop::create();
  std::string message;
  const PanicHandler outer = set_panic_handler([&](const Panic& fault) {
    message = fault.message;
    loop->stop();
  });
  std::vector<Result<int>> results;
  loop->spawn(work_then_panic(*loop, results));
  loop->run();
  set_panic_handler(outer);
  EXPECT_EQ(results, (std::vector<Result<int>>{42, fail("refused")}));
  EXPECT_EQ(message, "broken");
}

TEST(Panic, NamesTheThreadItCameFrom) {
  std::vector<std::string> threads;
  const PanicHandler outer = set_panic_handler([&](const Panic& fault) { threads.push_back(fault.thread); });
  run_guarded([] { panic("on the main thread"); });
  std::thread([] { run_guarded([] { panic("on a thread nobody named"); }); }).join();
  std::thread([] {
    set_thread_name("host-failure");
    run_guarded([] { panic("on a named thread"); });
  }).join();
  set_panic_handler(outer);
  EXPECT_EQ(threads, (std::vector<std::string>{"main", "-", "host-failure"}));
}

}  // namespace
}  // namespace quorvane
