#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/event_loop.h"
#include "platform/piped_process.h"
#include "webview/command.h"
#include "webview/webview.h"

namespace quorvane {

struct BrowserOptions {
  // The browser itself, or a wrapper that adds flags of its own and runs it.
  Path executable;
  // Held by one browser at a time.
  Path profile_folder;
  // Added to the layer's own, such as the flags that keep hidden windows running.
  std::vector<std::string> arguments;
};

// What the layer needs of the program.
struct WebviewServices {
  std::shared_ptr<const AssetSource> assets;
  std::vector<CommandGrant> grants;
  CommandHandler on_command;
};

// Starts the browser over its debugging pipe. Fails with a sentence for the operator's log: a browser that is missing
// or will not start, or a profile that another browser holds. Nothing is left running after a failure.
Task<Result<std::unique_ptr<Webview>>> start_browser(EventLoop& loop, ProcessStarter start_process,
                                                     BrowserOptions options, WebviewServices services);

}  // namespace quorvane
