#pragma once

#include <functional>
#include <string_view>

#include "base/json.h"
#include "reports/failure.h"
#include "reports/host_log.h"

namespace quorvane {

// How the page-input code reaches the event log, the failure events and the report queue. Any may be empty, as
// before the reporting context exists; then nothing is written.
struct InputReports {
  std::function<void(std::string_view event, LogFields fields)> log;
  std::function<void(std::string_view flow, std::string_view stage, std::string_view reason, FailureFields fields)>
      failure;
  // Hands an array of host reports to the queue off the loop, with their members in the order given; nothing waits
  // for it.
  std::function<void(OrderedJson reports)> queue;

  void write_log(std::string_view event, LogFields fields) const {
    if (log) log(event, std::move(fields));
  }
  void record_failure(std::string_view flow, std::string_view stage, std::string_view reason,
                      FailureFields fields = {}) const {
    if (failure) failure(flow, stage, reason, std::move(fields));
  }
  void queue_report(Json report) const { queue_ordered_report(std::move(report)); }
  void queue_ordered_report(OrderedJson report) const {
    if (queue) queue(OrderedJson::array({std::move(report)}));
  }
};

}  // namespace quorvane
