#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/panic.h"

namespace quorvane {

struct PanicTexts {
  std::string location;
  std::string what;
  std::string thread;
};

// "src/app.x:42": the last pieces of a path of the build machine, cleaned, at most 120 characters.
std::string panic_location_text(std::string_view file, std::uint_least32_t line);

// The shortened, cleaned texts of one panic.
PanicTexts describe_panic(const Panic& fault);

// Puts the panic reports in front of the handler installed before: each of the first 20 panics of the process, and
// every 100th, writes a "panic" line; the first 10 also queue a "host_panic" report. Needs only the start-up
// context, so it serves every mode. Install it first thing at entry.
void install_panic_reports();

}  // namespace quorvane
