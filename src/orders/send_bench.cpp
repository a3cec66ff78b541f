#include <benchmark/benchmark.h>

#include "orders/testing/order_fixture.h"

namespace quorvane {
namespace {

// One whole order of `live_send` on the relay road, from admission to the page, beside a store that holds
// `state.range(0)` records of earlier orders spread over tables and rounds, half of them settled. Each order is on
// a table and round of its own, a second apart on the simulated clock, so that no limit refuses it.
void Order(benchmark::State& state) {
  OrderFixture fixture;
  fixture.arm({.per_bet = 10'000, .max_tables = 60, .max_round_exposure = 1'000'000'000});
  {
    LockedStore store = fixture.live.store.lock().value();
    const auto stored = static_cast<int>(state.range(0));
    for (int number = 0; number < stored; ++number) {
      Record record = samples::record("stored-" + std::to_string(number));
      record.binding = fixture.binding();
      record.table_id = "spd_" + std::to_string(number % 60);
      record.round_id = std::to_string(number / 60);
      Named<Record> named{samples::file_name(record_prefix, number), std::move(record)};
      if (number % 2 == 0) {
        store->add_no_dispatch_receipt({named.name + ".receipt", {.record_file = named.name, .record = named.value}});
      }
      store->add_record(std::move(named), std::nullopt);
    }
  }
  int next = 0;
  for (auto _ : state) {
    ++next;
    OrderRequest order = OrderFixture::relay_bet("new-" + std::to_string(next), "spd_" + std::to_string(next % 60));
    order.round_id = std::to_string(1'000'000 + next);
    const Result<Json> sent = fixture.send(std::move(order));
    if (!sent) state.SkipWithError(sent.error().c_str());
    state.PauseTiming();
    fixture.loop.advance(1s);
    state.ResumeTiming();
  }
}
BENCHMARK(Order)->Arg(0)->Arg(16'000)->Iterations(3'000)->Repetitions(5);

}  // namespace
}  // namespace quorvane
