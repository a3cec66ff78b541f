#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "evolution/input/demo_input.h"
#include "evolution/settings/page_memory.h"
#include "live/live_manager.h"
#include "platform/files.h"
#include "webview/window.h"

namespace quorvane {

// What one supervisor needs; fixed for the life of one vendor window.
struct SupervisorContext {
  EventLoop& loop;
  LiveManager& live;
  DemoInput& input;
  std::shared_ptr<Window> window;
  // Cleared when the window has gone; the supervisor ends at its next round.
  std::shared_ptr<bool> alive;
  Files& files;
  // Empty before the reporting context exists.
  Path data_dir;
  // The sibling edition never arms demo input.
  bool sibling_edition = false;
  VendorPageMemory& memory;
};

// A yes/no answer, plain or inside a JSON string; nothing when it is neither.
std::optional<bool> parse_maybe_double_encoded_json(std::string_view reply);

// Looks after Evolution's multiplay page while the vendor window lives, one round every 2 s: reads and reports the
// upkeep status, fits the window and remembers the room, checks the room list, arms demo input, sweeps the room list
// and drives the settings drawer, always giving way to orders.
Task<> room_settings_supervisor(SupervisorContext context);

}  // namespace quorvane
