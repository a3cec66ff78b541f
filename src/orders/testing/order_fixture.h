#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/testing/fake_event_loop.h"
#include "bridge/host_bridge.h"
#include "bridge/testing/fake_connection_host.h"
#include "live/execution/testing/samples.h"
#include "live/live_manager.h"
#include "live/testing/live_fixture.h"
#include "orders/send.h"
#include "platform/testing/fake_files.h"
#include "webview/testing/fake_webview.h"

namespace quorvane {

// The limits of the armings that `OrderFixture::arm` installs.
struct TestLimits {
  std::int64_t per_bet = 10'000;
  std::int64_t per_session = 0;
  std::uint64_t max_tables = 3;
  std::int64_t max_round_exposure = 30'000;
  std::int64_t per_day = 0;
};

// A live session with its store on a disk in memory, a running bridge session on a fake connection host and the
// vendor window open on the speed game, for the order commands.
class OrderFixture {
 public:
  OrderFixture();
  ~OrderFixture();

  // Installs an arming bound to the running bridge session, as the resume completion does, and gives it.
  Arming& arm(TestLimits limits = {});
  Binding& binding() { return *live.state().arming->binding; }
  OrderServices services();

  // An order of the relay road, 1,000 on the player, unless changed.
  static OrderRequest relay_bet(std::string order_id = "order-1", std::string table = "spd_1");
  // Starts `live_send` with the arming's ids and runs the loop as far as it goes without time passing.
  std::shared_ptr<std::optional<Result<Json>>> start_send(OrderRequest order);
  // Runs it to its end.
  Result<Json> send(OrderRequest order);

  // The store's file names, and those that the store holds in memory.
  std::vector<std::string> files_on_disk() const { return files.file_names(samples::store_folder); }

  FakeEventLoop loop;
  FakeFiles files{loop};
  std::vector<RecordedFailure> failures;
  LiveManager live;
  FakeConnectionHost host{loop};
  std::shared_ptr<ReportState> reports;
  HostBridge bridge;
  std::string bridge_session;
  FakeWebview webview{loop};
  std::shared_ptr<FakeWindow> window;
  std::shared_ptr<FakeChannel> channel = std::make_shared<FakeChannel>();
  // The Evolution road, played by the test; by default it runs the steps as the real one would for a pressed order.
  EvolutionRoad evolution;
  int batch_reviews = 0;
};

}  // namespace quorvane
