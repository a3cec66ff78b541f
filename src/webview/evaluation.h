#pragma once

#include <cstddef>
#include <string>

#include "base/event_loop.h"
#include "webview/window.h"

namespace quorvane {

// Evaluates a script and waits at most 1.5 s. A reply of more than `cap_bytes` is `EvalError::oversize`.
Task<EvalResult> eval_with_callback(EventLoop& loop, Window& window, std::string script, std::size_t cap_bytes);

// The same for a point or a short answer: the cap is 512 bytes.
Task<EvalResult> eval_small(EventLoop& loop, Window& window, std::string script);

// Sends one trusted mouse event; false unless the browser confirms it within 1.5 s. A press that failed may still have
// reached the page.
Task<bool> dispatch_native_mouse(EventLoop& loop, Window& window, MouseEvent event, Point point);

}  // namespace quorvane
