/*
 * Exchanges JSON messages, each ended by a zero byte, with the browser. A command gets an id and
 * waits in a map until a reply with that id, the loss of its session or the closing of the
 * connection settles it. Messages without an id go to the event handler. Malformed input closes
 * the connection for good, and failures raised on this side reach reply handlers through the event
 * loop, not from inside the call.
 */
#include "webview/devtools/connection.h"

namespace quorvane::devtools {

Connection::Connection(EventLoop& loop, Write write, EventHandler on_event, BrokenHandler on_broken)
    : loop_(loop), write_(std::move(write)), on_event_(std::move(on_event)), on_broken_(std::move(on_broken)) {}

void Connection::send(std::string_view session, std::string_view method, Json params, ReplyHandler done) {
  if (std::optional<std::string> refused = refusal(session)) return fail_later(std::move(done), std::move(*refused));
  write(session, method, std::move(params), std::move(done));
}

// Reports a refusal as the return value and then never calls `done`, whereas send posts the
// refusal to it.
Result<> Connection::try_send(std::string_view session, std::string_view method, Json params, ReplyHandler done) {
  if (std::optional<std::string> refused = refusal(session)) return fail(std::move(*refused));
  write(session, method, std::move(params), std::move(done));
  return {};
}

std::optional<std::string> Connection::refusal(std::string_view session) const {
  if (closed_) return *closed_;
  const auto in_session = waiting_by_session_.find(session);
  if (waiting_.size() >= max_waiting_commands ||
      (in_session != waiting_by_session_.end() && in_session->second >= max_waiting_per_session)) {
    return "too many commands in flight";
  }
  return std::nullopt;
}

void Connection::write(std::string_view session, std::string_view method, Json params, ReplyHandler done) {
  const std::int64_t id = ++last_id_;
  Json message = {{"id", id}, {"method", method}, {"params", params.is_object() ? std::move(params) : Json::object()}};
  if (!session.empty()) message["sessionId"] = session;
  // Registered before the bytes go out, so a reply that arrives during the write already finds its
  // entry.
  waiting_.emplace(id, Waiting{std::string(session), std::move(done)});
  ++waiting_by_session_[std::string(session)];
  std::string text = to_json_text(message);
  text.push_back('\0');
  write_(text);
}

void Connection::receive(std::string_view bytes) {
  // Handling a message can close the connection, so this is tested again before each further one.
  // "ab", zero, "c" handles "ab" and keeps "c"; a later "d", zero then handles "cd".
  while (!closed_ && !bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    const std::string_view piece = bytes.substr(0, end);
    // Tested before appending, so the kept part never outgrows the limit even if no zero byte
    // comes.
    if (unfinished_.size() + piece.size() > max_message_bytes) return break_off("a message too large");
    if (end == std::string_view::npos) {
      unfinished_ += piece;
      return;
    }
    bytes.remove_prefix(end + 1);
    if (unfinished_.empty()) {
      handle(piece);
    } else {
      unfinished_ += piece;
      handle(std::exchange(unfinished_, {}));
    }
  }
}

void Connection::handle(std::string_view text) {
  const auto parsed = parse_json_strict(text, max_message_depth);
  if (!parsed || !parsed->is_object()) return break_off("a message that is not a JSON object");
  const Json& message = *parsed;
  const Json& session = member(message, "sessionId");
  if (!session.is_null() && !session.is_string()) return break_off("a message with a malformed session");
  const std::string session_id = session.is_string() ? session.get<std::string>() : std::string();

  if (const Json& id = member(message, "id"); !id.is_null()) {
    if (!id.is_number_integer()) return break_off("a reply with a malformed id");
    const auto found = waiting_.find(id.get<std::int64_t>());
    // A reply to a command of a session that has gone was answered already.
    if (found == waiting_.end()) return;
    // The entry is removed before its handler runs, so the handler may send again or close the
    // connection.
    const ReplyHandler done = take_waiting(found);
    if (!done) return;
    if (const Json& error = member(message, "error"); !error.is_null()) {
      const auto text_of_error = as_text(member(error, "message"));
      return done(fail(text_of_error ? std::string(*text_of_error) : "the browser refused the command"));
    }
    const Json& result = member(message, "result");
    return done(result.is_object() ? result : Json::object());
  }

  const auto method = as_text(member(message, "method"));
  if (!method) return break_off("a message that is neither a reply nor an event");
  static const Json no_params = Json::object();
  const Json& params = member(message, "params");
  on_event_(session_id, std::string(*method), params.is_object() ? params : no_params);
}

void Connection::forget_session(std::string_view session) {
  std::vector<ReplyHandler> orphans;
  for (auto entry = waiting_.begin(); entry != waiting_.end();) {
    // Taking the entry erases it from the map, so the next position is fetched first.
    const auto next = std::next(entry);
    if (entry->second.session == session) orphans.push_back(take_waiting(entry));
    entry = next;
  }
  for (ReplyHandler& done : orphans) fail_later(std::move(done), "the target has gone");
}

void Connection::close(std::string_view reason) {
  // The first reason stays, and later sends are refused with it.
  if (closed_) return;
  closed_ = std::string(reason);
  unfinished_.clear();
  waiting_by_session_.clear();
  for (auto& [id, entry] : std::exchange(waiting_, {})) fail_later(std::move(entry.done), *closed_);
}

Connection::ReplyHandler Connection::take_waiting(std::map<std::int64_t, Waiting>::iterator entry) {
  const auto count = waiting_by_session_.find(entry->second.session);
  // A count that reaches zero is erased, so the map holds only sessions with waiting commands.
  // Each waiting entry must have been counted in write.
  if (--count->second == 0) waiting_by_session_.erase(count);
  ReplyHandler done = std::move(entry->second.done);
  waiting_.erase(entry);
  return done;
}

void Connection::fail_later(ReplyHandler done, std::string reason) {
  // The task owns the handler and the reason and does not refer to the connection, so it can still
  // run after the connection is destroyed.
  if (done) loop_.post([done = std::move(done), reason = std::move(reason)] { done(fail(reason)); });
}

void Connection::break_off(const std::string& reason) {
  const std::string sentence = "The browser sent " + reason + ".";
  // Closing comes first, so the broken handler meets a connection that already refuses commands.
  close(sentence);
  if (on_broken_) on_broken_(sentence);
}

}  // namespace quorvane::devtools
