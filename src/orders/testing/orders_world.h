#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/testing/fake_event_loop.h"
#include "bridge/host_bridge.h"
#include "bridge/testing/fake_connection_host.h"
#include "live/execution/testing/samples.h"
#include "live/live_manager.h"
#include "live/testing/live_fixture.h"
#include "platform/testing/fake_files.h"

// A live session with a store on a disk in memory and a bridge session whose connection host answers as the test's
// server does, all on one fake loop.
namespace quorvane {

// One answer of the test's server: its data, or an error code, after a delay; or nothing at all.
struct ServerAnswer {
  std::optional<Json> data;
  std::string error;
  Duration delay{};
  bool silent = false;

  static ServerAnswer ok(Json data, Duration delay = {}) { return {.data = std::move(data), .delay = delay}; }
  static ServerAnswer refused(std::string code) { return {.error = std::move(code)}; }
  static ServerAnswer none() { return {.silent = true}; }
};

// The server behind the connection host: one handler per method, given the payload. Unknown methods are refused
// "unsupported_command".
class FakeServer {
 public:
  using Handler = std::function<ServerAnswer(const Json& payload)>;

  struct Request {
    std::string method;
    Json payload;
  };

  std::map<std::string, Handler, std::less<>> handlers;
  std::vector<Request> requests;

  // The requests of one method, in the order sent.
  std::vector<Json> payloads(std::string_view method) const;
  FakeResponder responder(EventLoop& loop, std::shared_ptr<FakeChild>* child);
};

struct OrdersWorld {
  OrdersWorld();
  ~OrdersWorld();

  // Opens the store afresh from what the disk holds.
  void reopen_store();
  // Opens an empty store in place of the one there is.
  void empty_store();
  // Opens another bridge session in place of the one there is.
  std::string open_bridge_session();
  // Every failure event since the last call, of the live session and of the store.
  std::vector<RecordedFailure> take_failures();
  // Runs the loop until `task` ends; time passes as it needs.
  template <typename T>
  T run(Task<T> task) {
    return loop.run(std::move(task));
  }
  // The live events of one arm phase sent so far.
  std::vector<Json> arm_events(std::string_view phase) const;

  // Records an order now, as the order path does before it dispatches.
  Named<Record> record_order(const std::string& order_id, std::optional<std::string> server_order_id = std::nullopt,
                             const Binding& binding = samples::binding());
  // Leaves these records in the store folder as an earlier run did, and opens the store again.
  void leave_on_disk(const std::vector<Record>& records);
  // What the store holds now.
  std::vector<Record> stored_records();
  std::size_t resume_receipt_count();
  // The files in a sub-folder of the store folder ("quarantine", "archive/20240501").
  std::vector<std::string> files_in(const std::string& folder) const;

  FakeEventLoop loop;
  FakeFiles files{loop};
  std::vector<RecordedFailure> failures;
  FakeServer server;
  FakeConnectionHost host{loop};
  std::shared_ptr<FakeChild> child;
  std::shared_ptr<HostBridge> bridge;
  std::shared_ptr<LiveManager> live;
  std::shared_ptr<FakeChannel> channel = std::make_shared<FakeChannel>();
  std::string bridge_session;
};

}  // namespace quorvane
