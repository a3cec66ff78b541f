#pragma once

#include <cstdint>
#include <vector>

#include "platform/files.h"

namespace quorvane {

inline constexpr std::int64_t restart_window_s = 1'800;

struct RestartDecision {
  std::vector<std::int64_t> times;
  bool allowed = false;
};

// Keeps the times that are not later than `now` and less than 30 minutes old; while fewer than `limit` remain, appends
// `now` and allows. Pure.
RestartDecision restart_window_allows(std::vector<std::int64_t> times, std::int64_t now, std::size_t limit);

// A file of the data folder holding a JSON array of unix seconds. Anything unreadable is an empty list.
std::vector<std::int64_t> read_restart_times(Files& files, const Path& path);
// A plain write; a failure is ignored.
void write_restart_times(Files& files, const Path& path, const std::vector<std::int64_t>& times);

}  // namespace quorvane
