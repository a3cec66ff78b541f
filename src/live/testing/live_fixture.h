#pragma once

#include <string>
#include <vector>

#include "base/testing/fake_event_loop.h"
#include "live/live_manager.h"
#include "webview/testing/fake_webview.h"

namespace quorvane {

// "ok", or the error.
inline std::string outcome(const Result<>& result) { return result ? "ok" : result.error(); }

// The hosts of resources/vendor-hosts.json as shipped.
VendorHosts test_vendor_hosts();

struct RecordedFailure {
  std::string flow;
  std::string stage;
  std::string reason;
  FailureFields fields;

  bool operator==(const RecordedFailure&) const = default;
};

struct RecordedLine {
  std::string event;
  LogFields fields;

  bool operator==(const RecordedLine&) const = default;
};

// Reports that keep each failure in `failures` and drop the log lines.
LiveReports recording(std::vector<RecordedFailure>& failures);

// A live session on a fake loop whose failures and log lines the test reads.
struct LiveFixture {
  LiveFixture();

  FakeEventLoop loop;
  std::vector<RecordedFailure> failures;
  std::vector<RecordedLine> lines;
  LiveManager live;
  std::shared_ptr<FakeChannel> channel = std::make_shared<FakeChannel>();
};

}  // namespace quorvane
