#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "webview/window.h"

namespace quorvane {

enum class Frames { top, all };

// Runs in each new document before the document's own scripts. A script for the top frame runs inside a block, one
// for every frame inside a function, so its top-level declarations stay its own; it defines globals through `window`
// or `globalThis`. In a frame whose first, empty document the page reached into, a script for every frame runs there
// and again when the same-origin document that follows has been read, after that document's own scripts.
struct InitializationScript {
  std::string text;
  Frames frames = Frames::top;
};

struct MenuItem {
  std::string id;
  std::string label;
  // Present for an item with a check mark, which a press toggles.
  std::optional<bool> checked;
};

// Shown in a small window of the layer's own, which the page can neither read nor press.
struct Menu {
  std::string title;
  std::vector<MenuItem> items;
  // Gets the item as it stands after the press.
  std::function<void(const MenuItem&)> on_pressed;
};

enum class InitialFocus { taken, left };

struct WindowOptions {
  std::string label;
  std::string title;
  Url url;
  Size inner_size;
  std::optional<Size> minimum_inner_size;
  // Absent leaves it to the system.
  std::optional<Position> position;
  InitialFocus focus = InitialFocus::taken;
  std::vector<InitializationScript> scripts;
  std::optional<Menu> menu;

  // Asked before each new document of the top frame, the first one too. Refusing leaves the page where it is.
  std::function<bool(const Url&)> allow_navigation;
  // No page can open a window. This only tells where it wanted one, and may be empty.
  std::function<void(const Url&)> on_new_window_refused;
};

// The browser that shows the program's windows. Used on the event loop only.
class Webview {
 public:
  virtual ~Webview() = default;

  // Fails with a sentence, also when the label is taken. The first navigation begins only in a later turn of the loop
  // than the one in which the caller gets the window, so its listeners miss nothing.
  virtual Task<Result<std::shared_ptr<Window>>> open_window(WindowOptions options) = 0;
  // Null unless that window is open.
  virtual std::shared_ptr<Window> find_window(std::string_view label) const = 0;

  // Digits and dots.
  virtual std::string browser_version() const = 0;
  // The browser's main process and all its helpers.
  virtual Task<Result<std::vector<ProcessId>>> process_ids() = 0;

  // Closes every window and ends the browser; `on_exited` follows.
  virtual void shut_down() = 0;

  // Once, when the browser has gone, however it went. Every window has closed by then.
  Listeners<> on_exited;
};

}  // namespace quorvane
