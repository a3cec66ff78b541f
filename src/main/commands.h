#pragma once

#include <span>
#include <string_view>

#include "main/application.h"
#include "webview/command.h"

namespace quorvane {

enum class Dispatch {
  // On the thread that delivers the page's messages, before anything else happens there.
  now,
  // As a detached task of the event loop, which sends the reply itself.
  task,
};

// Extracts the command's parameters, applies its window check, does its work and replies once.
using CommandRunner = void (*)(CommandCall& call, Application& app);

struct CommandEntry {
  std::string_view name;
  Dispatch dispatch = Dispatch::task;
  CommandRunner run = nullptr;
};

// The 31 native commands: the one place that knows them all.
std::span<const CommandEntry> command_table();

// Takes a call that the access table admitted. False, leaving the call to the layer's not-found answer, for any other
// name than the 31, compared exactly.
bool invoke_handler(CommandCall& call, Application& app);

}  // namespace quorvane
