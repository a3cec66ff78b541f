#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "base/testing/fake_event_loop.h"
#include "live/execution/failure.h"
#include "live/execution/records.h"
#include "live/execution/store.h"
#include "live/execution/writes.h"
#include "platform/testing/fake_files.h"
#include "platform/testing/rooted_path.h"

// Records and a store on a disk in memory, for the tests of the execution store and of those who use it.
namespace quorvane::samples {

inline const std::string origin = "https://server.test";
inline const std::string account = std::string(64, 'a');
inline const std::string device = std::string(64, 'd');
inline const std::string session = std::string(32, '5');
inline const Path data_folder = rooted("/data/Quorvane/Desktop");
inline const Path store_folder = data_folder / "native-execution-v1";

inline Binding binding() {
  return {.origin = origin,
          .account = account,
          .device = device,
          .session = session,
          .bridge = "bridge-1",
          .execution = "0b3e7c1a-58f4-4d2e-9a61-3f0c2b7d9e18",
          .epoch = 7};
}

inline StoreOrder order(std::string order_id, std::string table_id = "evo_table", std::string round_id = "round-1") {
  return {.order_id = std::move(order_id),
          .table_id = std::move(table_id),
          .round_id = std::move(round_id),
          .side = "B",
          .amount = 10'000};
}

inline Record record(std::string order_id = "order-1") {
  const StoreOrder placed = order(std::move(order_id));
  return {.binding = binding(),
          .order_id = placed.order_id,
          .table_id = placed.table_id,
          .round_id = placed.round_id,
          .side = placed.side,
          .amount = placed.amount};
}

// The server's view of the order of `record`, acked in full.
inline ReconciliationOrder server_order(const Record& record, std::string updated_at = "2024-05-01T12:00:00Z") {
  return {.id = record.server_order_id.value_or(std::string(32, 'e')),
          .client_order_id = record.order_id,
          .session_id = record.binding.session,
          .table_id = record.table_id,
          .round_id = record.round_id,
          .side = record.side,
          .amount = record.amount.value_or(0),
          .status = "acked",
          .acked_amount = record.amount.value_or(0),
          .updated_at = std::move(updated_at)};
}

// A review that lets `record` resume, its order updated at `updated_at`.
inline ResumeReview review(const Record& record, std::string review_id = "1001",
                           std::string updated_at = "2024-05-01T12:00:00Z") {
  return {.version = 1,
          .authority = "operator_reviewed_resume",
          .can_resume = true,
          .account_binding = record.binding.account,
          .device_binding = record.binding.device,
          .session_id = record.binding.session,
          .order = server_order(record, std::move(updated_at)),
          .review_id = std::move(review_id),
          .reviewed_at = "2024-05-01T12:00:05Z",
          .charged_amount = record.amount.value_or(0)};
}

inline std::string file_name(std::string_view prefix, int number) {
  return std::string(prefix) + fmt::format("00000000-0000-4000-8000-{:012}", number) + ".json";
}

inline LiveFailure store_event(std::string stage, std::string reason,
                               std::vector<std::pair<std::string, Json>> fields = {}) {
  return {.flow = "live_store", .stage = std::move(stage), .reason = std::move(reason), .fields = std::move(fields)};
}

// Keeps every failure event it is given.
struct Failures {
  std::vector<LiveFailure> events;

  FailureSink sink() {
    return [this](LiveFailure failure) { events.push_back(std::move(failure)); };
  }
  // Takes the events seen so far.
  std::vector<LiveFailure> take() { return std::exchange(events, {}); }
};

// Files, clock and failure events for a store in `samples::store_folder`.
struct Disk {
  FakeEventLoop clock;
  FakeFiles files{clock};
  Failures failures;

  StoreServices services() { return {files, clock, failures.sink()}; }
  Result<ExecutionStore> open() { return open_execution_store(services(), data_folder, origin); }
  void put(const std::string& name, std::string_view content) { files.put(store_folder / name, content); }
  std::vector<std::string> names_in(const Path& folder = store_folder) const { return files.file_names(folder); }
};

}  // namespace quorvane::samples
