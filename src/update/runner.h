#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "platform/files.h"
#include "platform/process.h"
#include "reports/report_state.h"

namespace quorvane {

struct UpdateRequest {
  Path executable;
  Path data_dir;
  Path installer;
  ProcessId application = 0;
};

// apply-stage.json of the updates folder, rewritten whole at each step.
class StageWriter {
 public:
  StageWriter(Files& files, Path folder) : files_(files), folder_(std::move(folder)) {}

  void set(const std::string& key, Json value) { fields_[key] = std::move(value); }
  // False, keeping the error, when the file could not be written.
  bool write();

  const Json& fields() const { return fields_; }
  const std::optional<IoError>& last_error() const { return last_error_; }

 private:
  Files& files_;
  Path folder_;
  Json fields_ = Json::object();
  std::optional<IoError> last_error_;
};

// What the runner does to the world besides files, so that a test can play it.
class RunnerWorld {
 public:
  virtual ~RunnerWorld() = default;

  // Whether the application ended within the limit; an application that cannot be opened counts as ended.
  virtual bool wait_for_application(ProcessId id, Duration limit) = 0;
  virtual Result<std::unique_ptr<Process>> start_installer(const Path& installer, const Path& folder) = 0;
  virtual Result<std::unique_ptr<Process>> open_window(const Path& script, const Path& done_file) = 0;
  virtual Result<std::unique_ptr<Process>> relaunch(const Path& executable) = 0;
  virtual ProcessId own_id() const = 0;
};

RunnerWorld& system_runner_world();

// The update runner: announces itself in apply-stage.json, opens the console window, waits for the application, runs
// the installer with "/S" for at most 600 s, records the outcome and starts the application again. Returns the
// process exit code: 0 after a run, 2 when the installer has no folder.
int run_update(const UpdateRequest& request);
int run_update(const UpdateRequest& request, const std::shared_ptr<ReportState>& state, RunnerWorld& world);

}  // namespace quorvane
