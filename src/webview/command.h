#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "webview/channel.h"
#include "webview/window.h"

namespace quorvane {

// The origin under which the layer serves the program's own pages. It has no port and is a secure context.
inline constexpr std::string_view own_scheme = "http";
inline constexpr std::string_view own_host = "quorvane.localhost";
inline constexpr std::string_view own_origin = "http://quorvane.localhost";

// Where a command call came from, as the browser knows it. Nothing here is taken from what the page sent.
struct Caller {
  std::string window_label;
  // The origin of the calling document, frames included: "https://a.example:8443", or "null" when it is opaque.
  std::string origin;
  bool top_frame = true;
};

// One call of a page to a native command. It is answered exactly once: a value, or an error text that the page's
// promise is rejected with. Moving it hands the answer on; a call destroyed unanswered answers "command_dropped".
class CommandCall {
 public:
  using Reply = std::function<void(Result<Json>)>;
  // The same answer with its value as compact JSON text, which keeps the order of an object's members.
  using TextReply = std::function<void(Result<std::string>)>;
  // Gives the channel that the page passed as the argument `key`, or null.
  using ChannelOpener = std::function<std::shared_ptr<Channel>(std::string_view key)>;

  CommandCall(std::string name, Json arguments, Caller caller, std::weak_ptr<Window> window, Reply reply,
              ChannelOpener channels);
  // A call whose answers reach `reply` as JSON text.
  static CommandCall answered_as_text(std::string name, Json arguments, Caller caller, std::weak_ptr<Window> window,
                                      TextReply reply, ChannelOpener channels);
  CommandCall(CommandCall&& other) noexcept = default;
  CommandCall& operator=(CommandCall&& other) noexcept;
  ~CommandCall();

  const std::string& name() const { return name_; }
  // Always an object.
  const Json& arguments() const { return arguments_; }
  // Moves the argument `key` out, leaving null in its place: for a command that keeps a large argument.
  Json take_argument(std::string_view key);
  const Caller& caller() const { return caller_; }
  // The window that holds the calling document; null once it has closed.
  std::shared_ptr<Window> window() const { return window_.lock(); }
  // Null unless the argument `key` is a channel that the page made with `new __quorvaneHost.Channel()`. Messages go to
  // the calling document and stop when it goes.
  std::shared_ptr<Channel> channel(std::string_view key) const;

  // Later calls do nothing.
  void reply(Result<Json> outcome);
  // Answers with a value already written as compact JSON text, for a record whose members must keep their order.
  void reply_text(Result<std::string> outcome);
  bool is_answered() const { return !reply_ && !text_reply_; }

 private:
  std::string name_;
  Json arguments_;
  Caller caller_;
  std::weak_ptr<Window> window_;
  void drop();

  Reply reply_;
  TextReply text_reply_;
  ChannelOpener channels_;
};

// The answer to a call whose argument `key` is missing or not what the command takes.
std::string argument_error(const CommandCall& call, std::string_view key, std::string_view expected);

// One entry of the command access table: the command may be called from documents in the window `window_label`
// whose origin is the program's own (no pattern) or matches `remote_pattern`.
struct CommandGrant {
  std::string command;
  std::string window_label;
  // "https://*" or "https://*.example.com"; absent for the program's own origin.
  std::optional<std::string> remote_pattern;
};

// Whether any grant admits the call. A remote pattern never admits the own origin, nor any origin over plain http;
// "https://*.example.com" admits a host under example.com, not example.com itself.
bool is_granted(const std::vector<CommandGrant>& grants, std::string_view command, const Caller& caller);

// The window operations that the layer itself answers, subject to the same table.
namespace window_command {
inline constexpr std::string_view close = "window_close";
inline constexpr std::string_view is_maximized = "window_is_maximized";
inline constexpr std::string_view minimize = "window_minimize";
inline constexpr std::string_view set_focus = "window_set_focus";
inline constexpr std::string_view start_dragging = "window_start_dragging";
inline constexpr std::string_view toggle_maximize = "window_toggle_maximize";
}  // namespace window_command

// The answers of the layer itself.
namespace command_error {
inline constexpr std::string_view not_allowed = "command_not_allowed";
inline constexpr std::string_view not_found = "command_not_found";
inline constexpr std::string_view dropped = "command_dropped";
// The window's pages already wait for the answers to too many calls.
inline constexpr std::string_view busy = "command_busy";
}  // namespace command_error

// Takes every call that the table admits. Returning false, for a name it does not know, leaves the call to the layer,
// which answers `command_error::not_found`.
using CommandHandler = std::function<bool(CommandCall& call)>;

// One file of the program's own pages.
struct Asset {
  std::string content_type;
  std::string body;
  // Sent as they are, such as the content-security policy of a page.
  std::vector<std::pair<std::string, std::string>> headers;
};

// Serves the program's own origin. Called on the event loop, and on the pool for blocking work to make files ready
// ahead of their requests: `find` must be safe from any thread.
class AssetSource {
 public:
  virtual ~AssetSource() = default;

  // `path` begins with "/" and carries no query. Nothing gives the browser a 404.
  virtual std::optional<Asset> find(std::string_view path) const = 0;
};

}  // namespace quorvane
