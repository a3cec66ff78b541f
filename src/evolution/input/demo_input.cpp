#include "evolution/input/demo_input.h"

#include "base/scope_exit.h"
#include "evolution/input/order_refusal.h"

namespace quorvane {
namespace {

constexpr Duration lock_margin = 1500ms;
constexpr Duration lock_wait_max = 4s;

}  // namespace

DemoInput::DemoInput(EventLoop& loop, VendorHosts hosts, InputReports reports)
    : lock(loop), loop_(loop), hosts_(std::move(hosts)), reports_(std::move(reports)) {}

void DemoInput::stop_demo_input() {
  set_armed(false);
  raise_generation();
  show_switches();
}

void DemoInput::show_switches() {
  const std::shared_ptr<Window> window = menu_window_.lock();
  if (!window) return;
  window->set_menu_item_checked(demo_menu_item::maintenance, !maintenance_off());
  window->set_menu_item_checked(demo_menu_item::auto_bet, !auto_bet_off());
}

Duration lock_wait_for(Duration left) {
  return std::clamp(left - lock_margin, Duration::zero(), Duration(lock_wait_max));
}

Task<Result<LockedDemoInput>> lock_demo_input(DemoInput& input, Instant deadline, std::string_view table_id,
                                              std::int64_t amount) {
  EventLoop& loop = input.loop();
  const Instant start = loop.now();
  const Duration wait = lock_wait_for(deadline - start);
  std::optional<Semaphore::Permit> permit;
  {
    ++input.waiting_orders;
    const ScopeExit counted([&input] { --input.waiting_orders; });
    permit = co_await input.lock.acquire_until(start + wait);
  }
  const auto waited_ms = static_cast<std::uint64_t>(whole_ms(loop.since(start)));
  if (permit) co_return LockedDemoInput{std::move(*permit), waited_ms};
  record_order_refusal(input, {.code = evo_code::busy,
                               .why = "busy",
                               .table_id = table_id,
                               .amount = amount,
                               .deadline = deadline,
                               .lock_ms = waited_ms});
  co_return fail(std::string(evo_code::busy));
}

}  // namespace quorvane
