#include "orders/testing/order_fixture.h"

#include "base/ids.h"

namespace quorvane {
namespace {

const Path host_program = rooted("/res/client/Quorvane.Client.exe");

SharedStore opened_store(FakeFiles& files, const Clock& clock, const LiveReports& reports) {
  const StoreServices services{files, clock, store_failures(reports)};
  return open_shared_store(services, samples::data_folder, samples::origin);
}

Task<Result<>> pressed(std::shared_ptr<Window>, EvolutionOrder order, EvolutionDispatchSteps steps) {
  if (order.cancel) {
    if (steps.release_charge) steps.release_charge();
    co_return fail(std::string("evo_cancel_unsupported"));
  }
  if (steps.before_press) CO_TRY(steps.before_press());
  if (steps.after_dispatch) steps.after_dispatch();
  co_return Result<>();
}

}  // namespace

OrderFixture::OrderFixture()
    : live(loop, test_vendor_hosts(), recording(failures), opened_store(files, loop, recording(failures))),
      reports(new_report_state(rooted("/data"), "https://server.test", files, loop)),
      bridge(HostLaunch{host_program, {"--bridge"}}, reports, true,
             BridgeServices{loop, host.starter(), files, [](const std::shared_ptr<ReportState>&, HostExit) {}}),
      evolution(pressed) {
  files.put(host_program, "#!");
  bridge.session = BridgeSession::create(bridge.session_services(), nullptr);
  const Result<> started = loop.run(bridge.session->start());
  invariant(started.has_value(), "the fake connection host starts");
  bridge_session = bridge.session->id();
  live.bind_channel(channel);
  live.mark_opening();
  live.mark_open();
  window = webview.add_window("live-vendor", "https://play.speed-baccarat.test/");
  window->page = [](const std::string&) { return "\"relayed\""; };
}

OrderFixture::~OrderFixture() { loop.drop_tasks(); }

Arming& OrderFixture::arm(TestLimits limits) {
  LiveState& state = live.state();
  Arming arming;
  arming.binding = samples::binding();
  arming.binding->bridge = bridge_session;
  arming.binding->execution = new_uuid();
  arming.binding->epoch = state.generation;
  arming.per_bet = limits.per_bet;
  arming.per_session = limits.per_session;
  arming.max_tables = limits.max_tables;
  arming.max_round_exposure = limits.max_round_exposure;
  arming.per_day = limits.per_day;
  arming.armed_at = arming.last_activity = loop.now();
  arming.generation = ++state.arming_counter;
  state.arming = std::move(arming);
  return *state.arming;
}

OrderServices OrderFixture::services() {
  return {.live = live,
          .bridge = bridge,
          .vendor_window = [this]() -> std::shared_ptr<Window> { return webview.window("live-vendor"); },
          .evolution = evolution,
          .after_dispatch = [this](const std::string&) { ++batch_reviews; }};
}

OrderRequest OrderFixture::relay_bet(std::string order_id, std::string table) {
  return {.order_id = std::move(order_id), .table_id = std::move(table), .side = "P", .amount = 1'000};
}

std::shared_ptr<std::optional<Result<Json>>> OrderFixture::start_send(OrderRequest order) {
  const Binding* bound = live.state().arming ? &*live.state().arming->binding : nullptr;
  return loop.start(live_send(services(), std::move(order), bound ? std::optional(bound->session) : std::nullopt,
                              bound ? std::optional(bound->execution) : std::nullopt));
}

Result<Json> OrderFixture::send(OrderRequest order) {
  const auto slot = start_send(std::move(order));
  const Instant limit = loop.now() + 1h;
  while (!*slot && loop.now() < limit) loop.advance(10ms);
  invariant(slot->has_value(), "the order ends");
  return std::move(**slot);
}

}  // namespace quorvane
