#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "reports/report_state.h"

namespace quorvane {

// One running application per state namespace and user: the first start holds the instance lock and listens for
// activation; a later one signals it and ends.
struct InstanceNames {
  // "Quorvane.Desktop.SingleInstance", with the namespace suffix when there is one.
  std::string lock;
  // "Quorvane.Desktop.Activate", likewise.
  std::string activation;
};

// The default names, unless the trimmed namespace is another than Quorvane/Desktop (in any ASCII case): then both get
// "." and the namespace in lower case with every character but a-z, 0-9, "_" and "-" turned into ".".
InstanceNames instance_names(const std::optional<std::string>& state_namespace);

enum class InstanceRole { first, another_runs };

// The system call that failed, kept for the start-up to record: "create_mutex" or "create_event".
struct InstanceCallFailure {
  std::string_view call;
  std::uint32_t os_code = 0;

  bool operator==(const InstanceCallFailure&) const = default;
};

// Takes the lock in `folder` or signals the process that holds it. A failed call is remembered, and the start goes
// on as the first instance without what failed.
InstanceRole check_single_instance(Files& files, const Path& folder, const InstanceNames& names);

// Gives the remembered failure once.
std::optional<InstanceCallFailure> take_instance_call_failure();

// True while this process holds the instance lock.
bool single_instance_handle();
// Lets a new start take the lock while this process ends; the activation listener stays. Harmless when repeated.
void release_single_instance();

// Starts the thread "single-instance" when there is a listener. Each activation writes the "activate" line and calls
// `activate`, which must bring the main window forward from any thread.
void spawn_single_instance_thread(std::function<void()> activate, std::shared_ptr<ReportState> reports);

}  // namespace quorvane
