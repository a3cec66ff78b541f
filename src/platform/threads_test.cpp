#include "platform/threads.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "base/clock.h"

namespace quorvane {
namespace {

// Short threads one after another, as the requests of the report sender come: each runs its own work, once.
TEST(StartThread, RunsTheWorkOfEachOfManyShortThreads) {
  constexpr int threads = 300;
  struct Seen {
    std::mutex mutex;
    std::condition_variable ran;
    std::vector<int> runs = std::vector<int>(threads, 0);
  };
  const auto seen = std::make_shared<Seen>();
  for (int i = 0; i < threads; ++i) {
    ASSERT_TRUE(start_thread("short", [seen, i] {
      const std::scoped_lock lock(seen->mutex);
      ++seen->runs[i];
      seen->ran.notify_all();
    }));
    std::unique_lock lock(seen->mutex);
    ASSERT_TRUE(seen->ran.wait_for(lock, 5s, [&] { return seen->runs[i] != 0; })) << "thread " << i << " never ran";
  }
  const std::scoped_lock lock(seen->mutex);
  EXPECT_EQ(seen->runs, std::vector<int>(threads, 1));
}

}  // namespace
}  // namespace quorvane
