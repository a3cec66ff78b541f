#include <benchmark/benchmark.h>

#include "live/execution/dispatch.h"
#include "live/execution/testing/samples.h"

namespace quorvane {
namespace {

// The check that every order makes before it is recorded, beside a store that holds `state.range(0)` records spread
// over tables and rounds as a busy day leaves them. It must cost about the same however many records are stored.
void CheckDispatch(benchmark::State& state) {
  samples::Disk disk;
  auto store = disk.open().value();
  const auto stored = static_cast<int>(state.range(0));
  for (int number = 0; number < stored; ++number) {
    Record record = samples::record("stored-" + std::to_string(number));
    record.table_id = "evo_table_" + std::to_string(number % 60);
    record.round_id = "round-" + std::to_string(number / 60);
    Named<Record> named{samples::file_name(record_prefix, number), std::move(record)};
    // Half of them settled, so that fewer than 16,384 wait and the store takes orders.
    if (number % 2 == 0) {
      store.add_no_dispatch_receipt({named.name + ".receipt", {.record_file = named.name, .record = named.value}});
    }
    store.add_record(std::move(named), std::nullopt);
  }
  std::vector<StoreOrder> orders;
  for (int number = 0; number < 1024; ++number) {
    orders.push_back(samples::order("new-" + std::to_string(number), "evo_table_" + std::to_string(number % 60),
                                    "round-new-" + std::to_string(number)));
  }
  const Binding binding = samples::binding();
  std::size_t next = 0;
  for (auto _ : state) {
    auto checked = check_dispatch(store, binding, orders[next++ % orders.size()], 1);
    benchmark::DoNotOptimize(checked);
    if (!checked) state.SkipWithError(checked.error().c_str());
  }
}
BENCHMARK(CheckDispatch)->Arg(0)->Arg(16'000);

}  // namespace
}  // namespace quorvane
