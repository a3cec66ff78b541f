#include <fmt/format.h>

#include "base/text.h"
#include "webview/devtools/engine.h"

namespace quorvane::devtools {
namespace {

// What a window's page receives as the answer to one of its calls. The value is spliced in as it was written, so that
// the members of a record keep their order.
std::string call_answer(std::int64_t call, const Result<std::string>& outcome) {
  if (outcome) return fmt::format(R"({{"call":{},"ok":true,"value":{}}})", call, *outcome);
  return to_json_text({{"call", call}, {"ok", false}, {"error", outcome.error()}});
}

// A top-level argument that the page made with `new __quorvaneHost.Channel()`.
std::optional<std::int64_t> channel_id_of(const Json& argument) {
  if (!argument.is_object() || argument.size() != 1) return std::nullopt;
  const Json& id = member(argument, "__quorvaneChannel");
  if (!id.is_number_integer() || id.get<std::int64_t>() <= 0) return std::nullopt;
  return id.get<std::int64_t>();
}

bool is_window_command(std::string_view name) {
  using namespace window_command;
  return name == close || name == is_maximized || name == minimize || name == set_focus || name == start_dragging ||
         name == toggle_maximize;
}

// Messages to one document's channel, which stop when the document goes or falls too far behind.
class PageChannel final : public Channel {
 public:
  PageChannel(std::weak_ptr<Engine> engine, std::string session, std::int64_t context, std::int64_t id)
      : engine_(std::move(engine)), session_(std::move(session)), context_(context), id_(id) {}

  bool send(const Json& message) override {
    const std::shared_ptr<Engine> engine = engine_.lock();
    if (!engine || *gone_ || !engine->context_alive(session_, context_)) return false;
    if (*undelivered_ >= max_undelivered_messages) *gone_ = true;
    if (*gone_) return false;
    // Written once, as the record {channel, message} would be, without copying a message that may be large.
    const std::string wrapped = fmt::format(R"({{"channel":{},"message":{}}})", id_, to_json_text(message));
    if (wrapped.size() > max_channel_message_bytes) return false;
    ++*undelivered_;
    engine->deliver_text(session_, context_, wrapped, [undelivered = undelivered_](bool) { --*undelivered; });
    return true;
  }

  // A document that fell behind still lives: only its going closes the channel.
  bool is_open() const override {
    const std::shared_ptr<Engine> engine = engine_.lock();
    return engine && engine->context_alive(session_, context_);
  }

 private:
  std::weak_ptr<Engine> engine_;
  std::string session_;
  std::int64_t context_;
  std::int64_t id_;
  std::shared_ptr<std::size_t> undelivered_ = std::make_shared<std::size_t>(0);
  std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
};

Task<> answer_is_maximized(std::shared_ptr<PageWindow> window, CommandCall call) {
  const Result<Geometry> shape = co_await window->geometry();
  if (!shape) co_return call.reply(fail(shape.error()));
  call.reply(Json(shape->state == WindowState::maximized));
}

}  // namespace

// A call from a page. Who made it is what the browser says of the calling document, never what the page wrote.
void Engine::handle_binding_call(const std::string& session, const Json& params) {
  if (text_of(member(params, "name")) != binding_name) return;
  const Json& context_id = member(params, "executionContextId");
  if (!context_id.is_number_integer()) return;
  const std::int64_t context = context_id.get<std::int64_t>();
  const auto found = contexts_.find({session, context});
  const std::shared_ptr<PageWindow> window = sessions_.at(session).window.lock();
  if (found == contexts_.end() || !window || !window->is_open()) return;
  const std::string_view payload = as_text(member(params, "payload")).value_or("");
  if (payload.size() > max_call_bytes) return;
  auto parsed = parse_json_strict(payload, 64);
  if (!parsed) return;
  const Json& call_id = member(*parsed, "call");
  if (!call_id.is_number_integer() || call_id.get<std::int64_t>() <= 0) return;
  const std::int64_t call = call_id.get<std::int64_t>();
  // Taken out whole: a batch of page events is large, and the call is its only holder from here on.
  Json arguments;
  if (const auto args = parsed->find("args"); args != parsed->end()) arguments = std::move(*args);

  const Caller caller{.window_label = window->label(),
                      .origin = found->second.origin,
                      .top_frame = sessions_.at(session).is_page && found->second.frame_id == window->target_id()};
  ++window->unanswered_calls();
  const std::weak_ptr<Engine> weak = weak_from_this();
  const std::weak_ptr<PageWindow> weak_window = window;
  auto reply = [weak, weak_window, session, context, call](Result<std::string> outcome) {
    if (const auto answered = weak_window.lock()) --answered->unanswered_calls();
    if (const auto engine = weak.lock()) engine->deliver_text(session, context, call_answer(call, outcome));
  };
  std::map<std::string, std::int64_t, std::less<>> channels;
  if (arguments.is_object()) {
    for (const auto& [key, value] : arguments.items()) {
      if (const auto id = channel_id_of(value)) channels.emplace(key, *id);
    }
  }
  auto opener = [weak, session, context, channels = std::move(channels)](std::string_view key) {
    const auto channel = channels.find(key);
    return channel == channels.end() ? nullptr : std::make_shared<PageChannel>(weak, session, context, channel->second);
  };
  dispatch(window, CommandCall::answered_as_text(text_of(member(*parsed, "command")), std::move(arguments), caller,
                                                 window, std::move(reply), std::move(opener)));
}

void Engine::dispatch(const std::shared_ptr<PageWindow>& window, CommandCall call) {
  const Caller& caller = call.caller();
  if (window->role() == WindowRole::menu) {
    if (call.name() != menu_pressed_command || !caller.top_frame || caller.origin != own_origin) {
      return call.reply(fail(command_error::not_allowed));
    }
    window->press_menu_item(text_of(member(call.arguments(), "id")));
    return call.reply(Json());
  }
  if (window->unanswered_calls() > max_unanswered_calls) return call.reply(fail(command_error::busy));
  if (!is_granted(services_.grants, call.name(), caller)) return call.reply(fail(command_error::not_allowed));
  if (is_window_command(call.name())) return answer_window_command(window, std::move(call));
  if (!services_.on_command || !services_.on_command(call)) call.reply(fail(command_error::not_found));
}

void Engine::answer_window_command(const std::shared_ptr<PageWindow>& window, CommandCall call) {
  const std::string& name = call.name();
  if (name == window_command::is_maximized) return loop_.spawn(answer_is_maximized(window, std::move(call)));
  if (name == window_command::close) {
    window->close();
  } else if (name == window_command::minimize) {
    window->set_state(WindowState::minimized);
  } else if (name == window_command::set_focus) {
    window->focus();
  } else if (name == window_command::toggle_maximize) {
    const bool maximized = window->last_geometry() && window->last_geometry()->state == WindowState::maximized;
    window->set_state(maximized ? WindowState::normal : WindowState::maximized);
  }
  // Starting a drag needs nothing: the windows have the system's title bar, which moves them.
  call.reply(Json());
}

}  // namespace quorvane::devtools
