/*
 * Carries one page call from its arguments to its single answer, and checks calls against the
 * grants. A CommandCall holds one of two callbacks, taking either a Json value or JSON text, and
 * both reply methods convert to whichever was set. Answering empties the callback before running
 * it, and that emptiness is how a call knows it was answered. The destructor and move assignment
 * rely on this to answer a call still open.
 */
#include "webview/command.h"

#include <fmt/format.h>

#include "base/text.h"
#include "base/url.h"

namespace quorvane {

CommandCall::CommandCall(std::string name, Json arguments, Caller caller, std::weak_ptr<Window> window, Reply reply,
                         ChannelOpener channels)
    : name_(std::move(name)),
      arguments_(arguments.is_object() ? std::move(arguments) : Json::object()),
      caller_(std::move(caller)),
      window_(std::move(window)),
      reply_(std::move(reply)),
      channels_(std::move(channels)) {}

CommandCall CommandCall::answered_as_text(std::string name, Json arguments, Caller caller, std::weak_ptr<Window> window,
                                          TextReply reply, ChannelOpener channels) {
  // The empty Reply here, with the text callback set just below, keeps only one of the two
  // callbacks set.
  CommandCall call(std::move(name), std::move(arguments), std::move(caller), std::move(window), {},
                   std::move(channels));
  call.text_reply_ = std::move(reply);
  return call;
}

Json CommandCall::take_argument(std::string_view key) {
  const auto found = arguments_.find(key);
  return found == arguments_.end() ? Json() : std::exchange(*found, Json());
}

void CommandCall::drop() {
  if (reply_ || text_reply_) reply(fail(command_error::dropped));
}

CommandCall& CommandCall::operator=(CommandCall&& other) noexcept {
  if (this == &other) return *this;
  // The call being overwritten may still be open, so it is answered before its callbacks are
  // replaced.
  drop();
  name_ = std::move(other.name_);
  arguments_ = std::move(other.arguments_);
  caller_ = std::move(other.caller_);
  window_ = std::move(other.window_);
  // The exchange empties the source's callbacks, so its destructor does not answer a second time.
  reply_ = std::exchange(other.reply_, {});
  text_reply_ = std::exchange(other.text_reply_, {});
  channels_ = std::move(other.channels_);
  return *this;
}

CommandCall::~CommandCall() { drop(); }

std::shared_ptr<Channel> CommandCall::channel(std::string_view key) const {
  return channels_ ? channels_(key) : nullptr;
}

void CommandCall::reply(Result<Json> outcome) {
  // The callback leaves its member before it runs, so a reply made from inside it finds nothing to
  // call.
  if (const TextReply answer = std::exchange(text_reply_, {})) {
    return answer(outcome ? Result<std::string>(to_json_text(*outcome)) : fail(std::move(outcome.error())));
  }
  if (const Reply answer = std::exchange(reply_, {})) answer(std::move(outcome));
}

void CommandCall::reply_text(Result<std::string> outcome) {
  if (const TextReply answer = std::exchange(text_reply_, {})) return answer(std::move(outcome));
  if (!outcome) return reply(fail(std::move(outcome.error())));
  // A value that does not read back is a fault of the writer; the caller hears of it instead of a wrong value.
  Result<Json, JsonError> value = parse_json_strict(*outcome, 256);
  reply(value ? Result<Json>(std::move(*value)) : fail(std::string("command_reply_invalid")));
}

std::string argument_error(const CommandCall& call, std::string_view key, std::string_view expected) {
  return fmt::format("invalid args `{}` for command `{}`: expected {}", key, call.name(), expected);
}

namespace {

// A remote pattern admits only https on its default port: "https://*" any host, "https://*.d" a host under d.
bool matches_remote(std::string_view pattern, std::string_view origin) {
  const std::optional<Url> url = Url::parse(origin);
  if (!url || url->scheme != "https" || url->port || url->host.empty() || url->has_credentials()) return false;
  constexpr std::string_view any_host = "https://*";
  if (pattern == any_host) return true;
  constexpr std::string_view under = "https://*.";
  if (!pattern.starts_with(under)) return false;
  const std::string domain = to_ascii_lower(pattern.substr(under.size()));
  // The added dot keeps the match on a label boundary: for "games.test", "a.games.test" passes (12
  // > 11, ends in ".games.test") but "evilgames.test" does not. The size test demands at least one
  // character before that dot.
  return url->host.size() > domain.size() + 1 && url->host.ends_with("." + domain);
}

}  // namespace

bool is_granted(const std::vector<CommandGrant>& grants, std::string_view command, const Caller& caller) {
  for (const CommandGrant& grant : grants) {
    if (grant.command != command || grant.window_label != caller.window_label) continue;
    // Without a pattern the whole origin string must be equal, so a port or another scheme is
    // refused.
    if (grant.remote_pattern ? matches_remote(*grant.remote_pattern, caller.origin) : caller.origin == own_origin) {
      return true;
    }
  }
  return false;
}

}  // namespace quorvane
