#include "orders/testing/orders_world.h"

#include "base/panic.h"

namespace quorvane {
namespace {

const Path host_program = rooted("/res/client/Quorvane.Client.exe");

FailureSink sink_into(std::vector<RecordedFailure>& failures) {
  return [&failures](LiveFailure failure) {
    failures.push_back(
        {std::move(failure.flow), std::move(failure.stage), std::move(failure.reason), std::move(failure.fields)});
  };
}

}  // namespace

std::vector<Json> FakeServer::payloads(std::string_view method) const {
  std::vector<Json> found;
  for (const Request& request : requests) {
    if (request.method == method) found.push_back(request.payload);
  }
  return found;
}

FakeResponder FakeServer::responder(EventLoop& loop, std::shared_ptr<FakeChild>* child) {
  return [this, &loop, child](const Json& request) -> std::optional<std::string> {
    const std::string method = request.at("command").get<std::string>();
    requests.push_back({method, request.at("payload")});
    const auto handler = handlers.find(method);
    const ServerAnswer answer = handler == handlers.end() ? ServerAnswer::refused("unsupported_command")
                                                          : handler->second(request.at("payload"));
    if (answer.silent) return std::nullopt;
    std::string line = answer.data ? ok_reply_line(request, *answer.data) : failed_reply_line(request, answer.error);
    if (answer.delay == Duration{}) return line;
    loop.start_timer(loop.now() + answer.delay, [child, line = std::move(line)] {
      if (*child) (*child)->send(line);
    });
    return std::nullopt;
  };
}

OrdersWorld::OrdersWorld() {
  files.put(host_program, "#!");
  host.responder = server.responder(loop, &child);
  bridge = new_host_bridge(
      HostLaunch{host_program, {"--bridge"}}, new_report_state(rooted("/data"), samples::origin, files, loop), true,
      BridgeServices{loop, host.starter(), files, [](const std::shared_ptr<ReportState>&, HostExit) {}});
  live = std::make_shared<LiveManager>(loop, test_vendor_hosts(), recording(failures));
  reopen_store();
  live->bind_channel(channel);
  live->mark_opening();
  live->mark_open();
  bridge_session = open_bridge_session();
  channel->messages.clear();
}

OrdersWorld::~OrdersWorld() { loop.drop_tasks(); }

void OrdersWorld::reopen_store() {
  live->store = SharedStore(FailureSink{});
  live->store = open_shared_store({files, loop, sink_into(failures)}, samples::data_folder, samples::origin);
  invariant(live->store.is_open(), "the store opens");
}

void OrdersWorld::empty_store() {
  live->store = SharedStore(FailureSink{});
  for (const std::string& name : files.file_names(samples::store_folder)) {
    (void)files.remove(samples::store_folder / name);
  }
  reopen_store();
}

std::string OrdersWorld::open_bridge_session() {
  if (bridge->session) bridge->session->close(CloseReason::replaced);
  loop.run_until_idle();
  std::shared_ptr<BridgeSession> session = BridgeSession::create(bridge->session_services(), nullptr);
  invariant(loop.run(session->start()).has_value(), "the bridge session starts");
  child = host.children.back();
  bridge->session = session;
  return session->id();
}

std::vector<RecordedFailure> OrdersWorld::take_failures() { return std::exchange(failures, {}); }

std::vector<Json> OrdersWorld::arm_events(std::string_view phase) const {
  std::vector<Json> found;
  for (const Json& message : channel->messages) {
    if (member(message, "type") == "arm" && member(message, "phase") == phase) found.push_back(message.at("data"));
  }
  return found;
}

Named<Record> OrdersWorld::record_order(const std::string& order_id, std::optional<std::string> server_order_id,
                                        const Binding& binding) {
  const LockedStore store = *live->store.lock();
  StoreOrder order = samples::order(order_id);
  order.round_id = "round-" + order_id;
  auto written = write_order_record(*store, binding, order, std::move(server_order_id));
  invariant(written.has_value(), "the record is written");
  return *written;
}

void OrdersWorld::leave_on_disk(const std::vector<Record>& records) {
  int number = 100;
  for (const Record& record : records) {
    files.put(samples::store_folder / samples::file_name(record_prefix, ++number), record_text(record));
  }
  reopen_store();
}

std::vector<Record> OrdersWorld::stored_records() {
  std::vector<Record> records;
  const LockedStore store = *live->store.lock();
  for (const auto& [name, record] : store->records()) records.push_back(record);
  return records;
}

std::size_t OrdersWorld::resume_receipt_count() { return (*live->store.lock())->resume_receipts().size(); }

std::vector<std::string> OrdersWorld::files_in(const std::string& folder) const {
  return files.file_names(samples::store_folder / folder);
}

}  // namespace quorvane
