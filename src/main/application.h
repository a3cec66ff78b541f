#pragma once

#include <functional>

#include "base/event_loop.h"
#include "main/desktop_state.h"
#include "webview/webview.h"

namespace quorvane {

// What the commands and the exit path reach of the running application. Lives as long as the event loop.
struct Application {
  EventLoop& loop;
  ManagedStates states;
  // The value of LOCALAPPDATA, once setup has read it.
  Path local_app_data;
  // Null until setup has started the browser.
  Webview* webview = nullptr;
  // Asks the application to end with `code`: the exit request of the run-event handler.
  std::function<void(int code)> request_exit;
};

}  // namespace quorvane
