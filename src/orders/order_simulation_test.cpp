// A seeded simulation of the order path: the real arming, admission, store, relay, reports and resume review, on a
// simulated clock, disk, connection host and vendor page, with random orders, reports, re-armings, failing writes,
// ended connection hosts and crashes. After every step it holds the order path to what it promises: no order reaches
// the page without its record on disk or twice, no cap is exceeded, and the arming's charges are exactly those of
// the orders that kept them. A failure names its seed; ORDER_SIMULATION_SEED replays one.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "base/ids.h"
#include "base/testing/fake_event_loop.h"
#include "bridge/host_bridge.h"
#include "bridge/testing/fake_connection_host.h"
#include "live/execution/testing/samples.h"
#include "live/page_events.h"
#include "live/testing/live_fixture.h"
#include "orders/arm.h"
#include "orders/codes.h"
#include "orders/limits.h"
#include "orders/report.h"
#include "orders/send.h"
#include "orders/testing/server_records.h"
#include "platform/testing/fake_files.h"
#include "webview/testing/fake_webview.h"

namespace quorvane {
namespace {

const Path host_program = rooted("/res/client/Quorvane.Client.exe");
const std::string account = std::string(64, 'a');
const std::string device = std::string(64, 'd');
const std::string session = "0123456789abcdef0123456789abcdef";
constexpr std::int64_t server_per_bet = 10'000;
constexpr std::int64_t server_per_session = 60'000;
constexpr std::int64_t server_per_day = 100'000;
// The simulated clock starts at 09:00 of this accounting day, which ends at midnight in UTC+09:00.
constexpr std::string_view accounting_day = "2026-01-01";
constexpr std::string_view accounting_day_end = "2026-01-02T00:00:00+09:00";

// What the simulated server knows of each order the interface recorded with it before sending it.
struct ServerOrder {
  std::string id;
  OrderRequest order;
  std::string updated_at;
};

// The server behind the connection host: the execution context and its reviews, which let every order it knows
// resume as acknowledged.
class SimulatedServer {
 public:
  explicit SimulatedServer(FakeEventLoop& loop) : loop_(loop) {}

  void record(const OrderRequest& order) {
    if (orders_.contains(order.order_id)) return;
    orders_[order.order_id] = {new_compact_uuid(), order, format_rfc3339(loop_.unix_ms())};
  }

  std::optional<std::string> answer(const Json& request) {
    const std::string command = request.at("command").get<std::string>();
    const Json& payload = request.at("payload");
    if (command == "live.executionResumeContext") return ok_reply_line(request, context());
    if (command == "live.orderResumeReviewBatch") {
      Json items = Json::array();
      for (const Json& client_id : payload.at("body").at("clientOrderIds")) {
        const auto found = orders_.find(client_id.get<std::string>());
        if (found == orders_.end()) continue;
        items.push_back({{"clientOrderId", client_id},
                         {"reconciliation", reconciliation(found->second)},
                         {"review", review(found->second)}});
      }
      return ok_reply_line(request, {{"items", Json::array()}, {"clientItems", items}});
    }
    return failed_reply_line(request, "not_found");
  }

 private:
  Json context() const {
    const std::string now = format_rfc3339(loop_.unix_ms());
    Json context = server_records::context(session);
    context["feedProtection"]["serverTime"] = now;
    context["caps"]["perBet"] = server_per_bet;
    context["caps"]["perSession"] = server_per_session;
    context["caps"]["perDay"] = server_per_day;
    context["caps"]["maxTables"] = 3;
    context["observedAt"] = now;
    context["accountingDay"] = accounting_day;
    context["accountingDayEndsAt"] = accounting_day_end;
    return context;
  }

  static Json order_view(const ServerOrder& known) {
    const OrderRequest& order = known.order;
    return {{"id", known.id},
            {"clientOrderId", order.order_id},
            {"sessionId", session},
            {"tableId", order.table_id},
            {"roundId", order.round_id ? Json(*order.round_id) : Json()},
            {"side", order.side ? Json(*order.side) : Json()},
            {"amount", order.amount.value_or(0)},
            {"cancel", order.cancels()},
            {"status", "acked"},
            {"ackedAmount", order.amount.value_or(0)},
            {"updatedAt", known.updated_at}};
  }

  static Json reconciliation(const ServerOrder& known) {
    return server_records::reconciliation(account, device, session, order_view(known));
  }

  Json review(const ServerOrder& known) {
    return {{"version", 1},
            {"authority", "operator_reviewed_resume"},
            {"settlementVerified", false},
            {"canResume", true},
            {"accountBinding", account},
            {"deviceBinding", device},
            {"sessionId", session},
            {"order", order_view(known)},
            {"reviewId", std::to_string(++reviews_)},
            {"reviewedAt", format_rfc3339(loop_.unix_ms())},
            {"chargedAmount", known.order.amount.value_or(0)}};
  }

  FakeEventLoop& loop_;
  std::map<std::string, ServerOrder> orders_;
  std::uint64_t reviews_ = 0;
};

// One order as the interface sent it.
struct SentOrder {
  OrderRequest order;
  // The arming in force when it was sent, and the run of the program.
  std::uint64_t generation = 0;
  int run = 0;
  std::shared_ptr<std::optional<Result<Json>>> result;
  std::optional<Instant> paged_at;
  // Whether the page placed it, as the page decides.
  bool placed = false;
  bool reported = false;
  bool refunded = false;
};

// What reached the vendor page.
struct PageOrder {
  std::string order_id;
  std::int64_t amount = 0;
  std::uint64_t generation = 0;
  int run = 0;
  Instant at{};
};

// The limits of one arming, as it was installed.
struct ArmedLimits {
  std::int64_t per_bet = 0;
  std::int64_t per_session = 0;
  std::int64_t per_day = 0;
};

class Simulation;

// One run of the program: the live session with its store opened from the disk, a bridge session on the simulated
// connection host, and the vendor window on the speed game.
struct Run {
  Run(Simulation& simulation, int number);
  ~Run() { loop.drop_tasks(); }

  OrderServices services();

  FakeEventLoop& loop;
  std::vector<RecordedFailure> failures;
  LiveManager live;
  FakeConnectionHost host{loop};
  std::shared_ptr<ReportState> reports;
  HostBridge bridge;
  FakeWebview webview{loop};
  std::shared_ptr<FakeWindow> window;
  std::string bridge_session;
  int number;
  // Evolution's page input: now and then it refuses before the press, as a busy or closed room does.
  EvolutionRoad evolution;
};

class Simulation {
 public:
  explicit Simulation(std::uint64_t seed) : random_(seed) {
    loop.set_unix_ms(1'767'225'600'000);
    files.put(host_program, "#!");
  }
  ~Simulation() { loop.drop_tasks(); }

  void run(int steps) {
    start_run();
    for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
      act();
      loop.advance(std::chrono::milliseconds(between(0, 1'500)));
      check_page();
      if (step % 8 == 7) settle_and_check();
    }
    settle_and_check();
  }

  std::string page_record_check(const std::string& order_id) {
    for (const std::string& name : files.file_names(samples::store_folder)) {
      if (!name.starts_with("unknown-")) continue;
      const auto text = files.content(samples::store_folder / name);
      const Result<Json, JsonError> value = parse_json_strict(text.value_or(""), 16);
      if (!value) continue;
      const Result<Record> record = record_from_value(*value);
      if (record && record->order_id == order_id) return "";
    }
    return "no record on disk";
  }

  // The vendor page: every order that reaches it is checked against the disk and counted.
  void paged(const std::string& order_id, std::int64_t amount) {
    const std::string missing = page_record_check(order_id);
    EXPECT_EQ(missing, "") << order_id;
    const Arming* arming = current->live.state().arming ? &*current->live.state().arming : nullptr;
    page_.push_back({order_id, amount, arming ? arming->generation : 0, current->number, loop.now()});
    for (SentOrder& sent : sent_) {
      if (sent.order.order_id == order_id && sent.run == current->number && !sent.paged_at) {
        sent.paged_at = loop.now();
        sent.placed = chance(0.8);
      }
    }
  }

  bool chance(double probability) { return std::bernoulli_distribution(probability)(random_); }

  FakeEventLoop loop;
  FakeFiles files{loop};
  SimulatedServer server{loop};
  std::unique_ptr<Run> current;

 private:
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_)];
  }
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  void start_run() {
    current = std::make_unique<Run>(*this, ++runs_);
    arm();
  }

  // The process dies wherever it is; what is on the disk and with the server stays.
  void crash() {
    current->loop.run_until_idle();
    current.reset();
    files.failure = nullptr;
    dying_ = false;
    start_run();
    // The interface sends once more a bet it lost track of: one recorded just before the crash, or one of an earlier
    // run whose record the reviews may have archived meanwhile. (A cancel's record is set aside at the next arming,
    // since no review lets a cancel resume; from then on only the server knows of it.)
    for (const SentOrder& sent : std::vector(sent_)) {
      const bool recent = sent.run == runs_ - 1 && sent.paged_at && loop.now() - *sent.paged_at < 20s;
      const bool older = sent.run < runs_ - 1 && sent.paged_at;
      if ((recent || older) && !sent.order.cancels() && chance(0.3)) {
        send(sent.order);
        break;
      }
    }
  }

  void arm() {
    ArmArguments arguments{.enabled = true,
                           .bridge_session_id = current->bridge_session,
                           .session_id = session,
                           .limits = {.per_bet = pick<std::int64_t>({5'000, 10'000}),
                                      .per_session = pick<std::int64_t>({0, 30'000, 60'000}),
                                      .max_tables = 3}};
    const Result<Json> armed = loop.run(live_arm(current->live, current->bridge, std::move(arguments)));
    if (!armed) return;
    const Arming& arming = *current->live.state().arming;
    limits_[{runs_, arming.generation}] = {arming.per_bet, arming.per_session, arming.per_day};
  }

  void send(const OrderRequest& order) {
    server.record(order);
    const LiveState& state = current->live.state();
    const Binding* binding = state.arming ? &*state.arming->binding : nullptr;
    SentOrder sent{.order = order, .generation = state.arming ? state.arming->generation : 0, .run = runs_};
    sent_.push_back(sent);
    auto result = current->loop.start(live_send(current->services(), order,
                                                binding ? std::optional(binding->session) : std::nullopt,
                                                binding ? std::optional(binding->execution) : std::nullopt));
    sent_.back().result = std::move(result);
  }

  // Rounds of 20 s on every table; now and then an order names none.
  OrderRequest new_order() {
    const std::string id = fmt::format("order-{}", ++orders_);
    OrderRequest order{.order_id = id, .table_id = pick<std::string>({"spd_1", "spd_2", "spd_3", "evo_a"})};
    if (chance(0.1)) {
      order.cancel = true;
    } else {
      order.side = pick<std::string>({"P", "B"});
      order.amount = 1'000 * (chance(0.85) ? between(1, 5) : between(6, 12));
    }
    if (chance(0.9)) {
      const std::string round = std::to_string(whole_seconds(loop.now().time_since_epoch()) / 20);
      order.round_id = order.table_id.starts_with("evo_") ? "eui_" + round : round;
    }
    order.window_ms = pick<std::optional<std::uint64_t>>({std::nullopt, 0, 500, 3'000, 200'000});
    return order;
  }

  void report_one() {
    std::vector<SentOrder*> candidates;
    for (SentOrder& sent : sent_) {
      if (sent.run == runs_ && sent.paged_at && (!sent.reported || chance(0.2))) candidates.push_back(&sent);
    }
    if (candidates.empty()) return;
    SentOrder& sent = *pick(candidates);
    const std::string status = sent.placed ? pick<std::string>({"acked", "sent"})
                                           : pick<std::string>({"no_socket", "no_round", "stale_round", "send_failed"});
    const LiveState& state = current->live.state();
    if (!state.arming) return;
    const Binding& binding = *state.arming->binding;
    const bool first = !sent.reported && state.arming->generation == sent.generation;
    const bool in_time = loop.now() - *sent.paged_at < pending_order_life;
    if (live_report_order(current->live,
                          {sent.order.order_id, status, binding.bridge, binding.session, binding.execution})) {
      if (first && in_time && returns_charge(status)) sent.refunded = true;
      sent.reported = true;
    }
  }

  void act() {
    // The operator arms again soon after an arming ends, and restarts a program whose store stopped taking orders.
    if (!current->live.state().arming && chance(0.3)) return arm();
    const bool blocked = [&] {
      const auto store = current->live.store.lock();
      return store && (*store)->is_blocked();
    }();
    if (blocked && chance(0.15)) return crash();
    if (dying_ && chance(0.5)) return crash();
    const int action = between(0, 99);
    if (action < 50) {
      send(new_order());
    } else if (action < 70) {
      report_one();
    } else if (action < 75) {
      if (const LiveState& state = current->live.state(); state.arming) {
        const Binding& binding = *state.arming->binding;
        ArmArguments report{.enabled = true,
                            .bridge_session_id = binding.bridge,
                            .session_id = binding.session,
                            .binding_id = binding.execution,
                            .report = ArmReport{.balance = between(0, 200) * 1'000,
                                                .ack = pick<std::string>({"accepted", "accepted", "rejected"})}};
        (void)loop.run(live_arm(current->live, current->bridge, std::move(report)));
      }
    } else if (action < 77) {
      arm();
    } else if (action < 78) {
      (void)loop.run(live_arm(current->live, current->bridge, {.enabled = false}));
    } else if (action < 79) {
      // The next few writes into the store fail, as on a full or failing disk: a record, a receipt, the note that
      // keeps a moved record's order taken, or the move itself.
      files.failure = [left = between(1, 3)](std::string_view operation,
                                             const Path& path) mutable -> std::optional<IoError> {
        const bool writing = operation == "create_flushed" || operation == "rename";
        const bool in_store =
            path.parent_path() == samples::store_folder || path.parent_path() == samples::store_folder / "taken";
        if (left == 0 || !writing || !in_store) return {};
        --left;
        return IoError{.kind = io_kind::other, .os_code = 28};
      };
    } else if (action < 86) {
      // The page tells the round now open on each table, which ends the rounds before it.
      Json events = Json::array();
      for (const std::string table : {"spd_1", "spd_2", "spd_3", "evo_a"}) {
        const std::string round = std::to_string(whole_seconds(loop.now().time_since_epoch()) / 20);
        events.push_back({{"kind", "betsopen"},
                          {"tableId", table},
                          {"roundId", table.starts_with("evo_") ? "eui_" + round : round}});
      }
      (void)publish_live_events(current->live, events);
    } else if (action < 87) {
      // The process is dying: after a few more writes, which may leave a move half done, nothing reaches the disk
      // until it is restarted.
      dying_ = true;
      files.failure = [left = between(0, 4)](std::string_view operation,
                                             const Path&) mutable -> std::optional<IoError> {
        if (operation == "read" || operation == "status" || operation == "list" || operation == "list_entry") return {};
        if (left > 0) {
          --left;
          return {};
        }
        return IoError{.kind = io_kind::other, .os_code = 5};
      };
    } else if (action < 88) {
      // The connection host ends; the interface opens a new session, which drops the arming, and arms again.
      current->host.last().exit(1);
      current->loop.run_until_idle();
      current->live.drop_arming();
      current->bridge.session = BridgeSession::create(current->bridge.session_services(), nullptr);
      (void)loop.run(current->bridge.session->start());
      current->bridge_session = current->bridge.session->id();
      arm();
    } else if (action < 89) {
      crash();
    } else {
      loop.advance(std::chrono::milliseconds(between(50, 3'000)));
    }
  }

  // No order twice, each within its arming's caps, 200 ms apart under one arming.
  void check_page() {
    std::map<std::string, int> times;
    using ArmingKey = std::pair<int, std::uint64_t>;
    std::map<ArmingKey, std::int64_t> placed_by_arming;
    std::map<ArmingKey, Instant> last_by_arming;
    for (const PageOrder& order : page_) {
      if (++times[order.order_id] != 1) {
        ADD_FAILURE() << order.order_id << " reached the page twice";
        return;
      }
      if (order.generation == 0) continue;
      const ArmingKey key{order.run, order.generation};
      const ArmedLimits& limits = limits_.at(key);
      EXPECT_LE(order.amount, limits.per_bet) << order.order_id;
      const auto last = last_by_arming.find(key);
      if (last != last_by_arming.end()) EXPECT_GE(order.at - last->second, order_spacing) << order.order_id;
      last_by_arming[key] = order.at;
    }
    for (const SentOrder& sent : sent_) {
      if (sent.paged_at && sent.placed) placed_by_arming[{sent.run, sent.generation}] += sent.order.amount.value_or(0);
    }
    for (const auto& [key, placed] : placed_by_arming) {
      const ArmedLimits& limits = limits_.at(key);
      if (limits.per_session != 0) EXPECT_LE(placed, limits.per_session) << "arming " << key.second;
      if (limits.per_day != 0) EXPECT_LE(placed, limits.per_day) << "arming " << key.second;
    }
  }

  // Lets every order in flight end, then holds the arming's charges to the orders that kept theirs.
  void settle_and_check() {
    const Instant limit = loop.now() + 10min;
    const auto in_flight = [&] {
      return std::ranges::any_of(sent_, [&](const SentOrder& sent) { return sent.run == runs_ && !*sent.result; });
    };
    while (in_flight() && loop.now() < limit) loop.advance(100ms);
    ASSERT_FALSE(in_flight()) << "an order never ended";
    const LiveState& state = current->live.state();
    if (!state.arming) return;
    const Arming& arming = *state.arming;
    std::int64_t kept = 0;
    std::uint64_t kept_orders = 0;
    for (const SentOrder& sent : sent_) {
      if (sent.run != runs_ || sent.generation != arming.generation || sent.order.cancels()) continue;
      const Result<Json>& result = **sent.result;
      const bool keeps =
          result ? !sent.refunded
                 : result.error() == bridge_error::session_closed || result.error() == errors::live_dispatch_unknown;
      if (!keeps) continue;
      kept += sent.order.amount.value_or(0);
      ++kept_orders;
    }
    EXPECT_EQ(arming.session_charged, kept) << "arming " << arming.generation;
    EXPECT_EQ(arming.day_charged, kept) << "arming " << arming.generation;
    std::uint64_t open = 0;
    for (const auto& [table, count] : arming.open_orders) open += count;
    EXPECT_EQ(open, kept_orders) << "arming " << arming.generation;
    EXPECT_LE(arming.table_history.size(), arming.max_tables);
    if (arming.per_session != 0) EXPECT_LE(arming.session_charged, arming.per_session);
  }

  std::mt19937_64 random_;
  int runs_ = 0;
  int orders_ = 0;
  bool dying_ = false;
  std::vector<SentOrder> sent_;
  std::vector<PageOrder> page_;
  std::map<std::pair<int, std::uint64_t>, ArmedLimits> limits_;
};

// The script's order literal, as the page relay receives it.
Json relayed_order(const std::string& script) {
  const std::string_view head = "window.__qvOrderRelay(";
  const std::size_t start = script.find(head) + head.size();
  const std::size_t end = script.rfind(");return");
  return Json::parse(script.substr(start, end - start));
}

Run::Run(Simulation& simulation, int run_number)
    : loop(simulation.loop),
      live(loop, test_vendor_hosts(), recording(failures),
           open_shared_store({simulation.files, loop, store_failures(recording(failures))}, samples::data_folder,
                             samples::origin)),
      reports(new_report_state(rooted("/data"), "https://server.test", simulation.files, loop)),
      bridge(
          HostLaunch{host_program, {"--bridge"}}, reports, true,
          BridgeServices{loop, host.starter(), simulation.files, [](const std::shared_ptr<ReportState>&, HostExit) {}}),
      number(run_number) {
  host.responder = [&simulation](const Json& request) { return simulation.server.answer(request); };
  bridge.session = BridgeSession::create(bridge.session_services(), nullptr);
  invariant(loop.run(bridge.session->start()).has_value(), "the connection host starts");
  bridge_session = bridge.session->id();
  live.mark_opening();
  live.mark_open();
  window = webview.add_window("live-vendor", "https://play.speed-baccarat.test/");
  evolution = [&simulation](std::shared_ptr<Window>, EvolutionOrder order,
                            EvolutionDispatchSteps steps) -> Task<Result<>> {
    if (order.cancel || simulation.chance(0.2)) {
      steps.release_charge();
      co_return fail(std::string(order.cancel ? "evo_cancel_unsupported" : "evo_busy"));
    }
    CO_TRY(steps.before_press());
    simulation.paged(order.order_id, order.amount);
    steps.after_dispatch();
    co_return Result<>();
  };
  window->page = [&simulation](const std::string& script) -> std::optional<EvalResult> {
    const Json order = relayed_order(script);
    simulation.paged(order.at("orderId").get<std::string>(), order.value("amount", std::int64_t{0}));
    return "\"relayed\"";
  };
}

OrderServices Run::services() {
  return {.live = live,
          .bridge = bridge,
          .vendor_window = [this]() -> std::shared_ptr<Window> { return webview.window("live-vendor"); },
          .evolution = evolution,
          .after_dispatch = {}};
}

std::vector<std::uint64_t> seeds() {
  if (const char* replay = std::getenv("ORDER_SIMULATION_SEED")) return {std::strtoull(replay, nullptr, 10)};
  std::vector<std::uint64_t> all;
  for (std::uint64_t seed = 1; seed <= 24; ++seed) all.push_back(seed);
  return all;
}

TEST(OrderSimulationTest, KeepsItsPromisesUnderRandomOrdersReportsArmingsFailuresAndCrashes) {
  for (const std::uint64_t seed : seeds()) {
    SCOPED_TRACE(fmt::format("seed {} (replay with ORDER_SIMULATION_SEED={})", seed, seed));
    Simulation simulation(seed);
    simulation.run(400);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace quorvane
