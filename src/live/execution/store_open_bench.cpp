#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "base/testing/fake_event_loop.h"
#include "live/execution/testing/samples.h"
#include "platform/testing/temporary_folder.h"

namespace quorvane {
namespace {

// The store's opening at start-up on the real disk, beside `state.range(0)` records that earlier runs archived over
// twenty days, as this version leaves them. It must cost the same as the opening of an empty store: nothing of the
// archive is read however long the operator's history grows. The first opening, untimed, is the one that finds the
// archive of an older version and writes down its orders.
bool put_archive(const Path& data, int archived) {
  const Path folder = data / store_folder_name;
  for (int number = 0; number < archived; ++number) {
    const Path day = folder / archive_folder_name / fmt::format("202405{:02}", 1 + number % 20);
    if (number < 20) std::filesystem::create_directories(day);
    const Record record = samples::record("archived-" + std::to_string(number));
    if (!system_files().write(day / samples::file_name(record_prefix, number), record_text(record))) return false;
  }
  return true;
}

void StoreOpening(benchmark::State& state) {
  const TemporaryFolder data;
  FakeEventLoop clock;
  const StoreServices services{system_files(), clock, {}};
  if (!put_archive(data.path, static_cast<int>(state.range(0)))) {
    state.SkipWithError("the archive could not be written");
    return;
  }
  if (!open_execution_store(services, data.path, samples::origin)) {
    state.SkipWithError("the first opening failed");
    return;
  }
  for (auto _ : state) {
    auto store = open_execution_store(services, data.path, samples::origin);
    if (!store) state.SkipWithError("the opening failed");
    benchmark::DoNotOptimize(store);
  }
}
BENCHMARK(StoreOpening)->Arg(0)->Arg(20'000)->Iterations(300)->Repetitions(5);

// The same archive as an older version left it, without its orders written down: what every opening cost before they
// were, with the writing of them on top.
void StoreFirstOpening(benchmark::State& state) {
  const TemporaryFolder data;
  FakeEventLoop clock;
  const StoreServices services{system_files(), clock, {}};
  if (!put_archive(data.path, static_cast<int>(state.range(0)))) {
    state.SkipWithError("the archive could not be written");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(data.path / store_folder_name / taken_folder_name);
    state.ResumeTiming();
    auto store = open_execution_store(services, data.path, samples::origin);
    if (!store) state.SkipWithError("the opening failed");
    benchmark::DoNotOptimize(store);
  }
}
BENCHMARK(StoreFirstOpening)->Arg(20'000)->Iterations(3)->Repetitions(1);

}  // namespace
}  // namespace quorvane
