#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "base/json.h"
#include "base/result.h"

namespace quorvane::devtools {

// The root session, which speaks for the whole browser.
inline constexpr std::string_view browser_session;

// A message is one JSON text, ended by a zero byte.
inline constexpr std::size_t max_message_bytes = std::size_t{32} << 20U;
inline constexpr std::size_t max_message_depth = 256;
// Commands sent and not yet answered, in all and for one session, such as a page that hangs. Past these a command
// fails at once.
inline constexpr std::size_t max_waiting_commands = 16384;
inline constexpr std::size_t max_waiting_per_session = 1024;

// The `result` object of a command, or the browser's error message.
using Reply = Result<Json>;

// The browser's end of the debugging pipe, as the layer speaks to it: commands out, replies and events in, each with
// the session it belongs to. Used on the event loop only.
class Connection {
 public:
  using Write = std::function<void(std::string_view bytes)>;
  using EventHandler = std::function<void(const std::string& session, const std::string& method, const Json& params)>;
  using BrokenHandler = std::function<void(const std::string& reason)>;
  using ReplyHandler = std::function<void(Reply)>;

  Connection(EventLoop& loop, Write write, EventHandler on_event, BrokenHandler on_broken);

  // `done`, which may be empty, is called once and never inside this call.
  void send(std::string_view session, std::string_view method, Json params, ReplyHandler done = {});
  // The same, but a command that cannot be written (a closed connection, too many waiting) fails here with the reason,
  // and `done` is then never called.
  Result<> try_send(std::string_view session, std::string_view method, Json params, ReplyHandler done);

  // Bytes as the browser wrote them, split anywhere. A message that is malformed or too large breaks the connection.
  void receive(std::string_view bytes);

  // Fails the commands still waiting on a session that has gone.
  void forget_session(std::string_view session);
  // Fails every waiting command; later commands fail at once and nothing more is received. `on_broken` is not called.
  void close(std::string_view reason);

  bool is_closed() const { return closed_.has_value(); }

 private:
  struct Waiting {
    std::string session;
    ReplyHandler done;
  };

  // Why a command of `session` cannot be written now, if it cannot.
  std::optional<std::string> refusal(std::string_view session) const;
  void write(std::string_view session, std::string_view method, Json params, ReplyHandler done);
  void handle(std::string_view text);
  ReplyHandler take_waiting(std::map<std::int64_t, Waiting>::iterator entry);
  void fail_later(ReplyHandler done, std::string reason);
  void break_off(const std::string& reason);

  EventLoop& loop_;
  Write write_;
  EventHandler on_event_;
  BrokenHandler on_broken_;
  std::string unfinished_;
  std::map<std::int64_t, Waiting> waiting_;
  std::map<std::string, std::size_t, std::less<>> waiting_by_session_;
  std::int64_t last_id_ = 0;
  std::optional<std::string> closed_;
};

}  // namespace quorvane::devtools
