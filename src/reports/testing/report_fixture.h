#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/testing/fake_event_loop.h"
#include "platform/testing/fake_files.h"
#include "reports/report_state.h"

namespace quorvane {

// A reporting context on a simulated clock and disk, its data folder at /data.
class ReportFixture : public testing::Test {
 protected:
  ReportFixture();

  // The lines of a log file of logs/, without their line ends.
  std::vector<std::string> log_lines(std::string_view file = "host.log") const;
  // What follows "event=" on each line of host.log.
  std::vector<std::string> log_events() const;
  // The queue file's entries as JSON.
  std::vector<Json> queued() const;

  FakeEventLoop clock;
  FakeFiles files{clock};
  const Path data_dir = "/data";
  std::shared_ptr<ReportState> state;
};

}  // namespace quorvane
