/*
 * Runs one browser process over its debugging pipe and turns the pages it opens into windows.
 * Output from the process goes into the connection, which calls back with events; these fill the
 * maps of sessions and script contexts, while replies settle promises that the coroutines await
 * with time limits. The start has to succeed before a window is asked for. Opening a window
 * records a pending entry, which a page takes when it attaches, is set up and resolves. The end of
 * the process leads to one last step that fails pending openings, closes the windows and empties
 * the maps.
 */
#include "webview/devtools/engine.h"

#include <algorithm>

#include "base/start_trace.h"
#include "base/text.h"
#include "platform/user.h"
#include "scripts/webview/host.h"

namespace quorvane::devtools {
namespace {

// Applies to each of the two questions asked at start, so a slow browser can take close to a
// minute in all.
constexpr Duration answer_limit = 30s;
constexpr Duration open_limit = 20s;
// Both the time that `start` waits for an exit code once its question has failed, and the time
// that `shut_down` allows before the kill.
constexpr Duration exit_limit = 10s;
// The browser's exit code when another browser holds the profile and will not take the request.
constexpr ExitCode profile_in_use_code = 21;

// A document's origin as the browser wrote it, normalised; "null" when it is opaque or not an address.
std::string origin_of(std::string_view written) {
  const std::optional<Url> url = Url::parse(written);
  return url && !url->host.empty() ? url->origin() : "null";
}

// The browser runs these scripts once per window, not once per document. A frame first shows an empty document, and
// when a same-origin document replaces it, that document takes over the empty one's window. Once something has
// touched the empty document (the page or a probe reaching into the frame), the scripts have run there and would not
// run again for the document that the frame then shows: they run for it when it has been read. The page interface
// needs no second run, as it lives on in the window it was installed in.
std::string for_every_document(std::string_view script) {
  // This tail closes the `run` function that the return below opens. Its leading newline matters:
  // a script ending in a `//` comment would otherwise swallow the closing brace. Inside a function
  // the script's own `const` names stay local, so a second run in the same window does not clash
  // with the first. The listener skips the empty document's own event and removes itself before it
  // runs, so there are at most two runs.
  constexpr std::string_view again = R"(
};
run();
if (location.href !== "about:blank") return;
const empty = document;
const next = (event) => {
  if (event.target === empty) return;
  removeEventListener("DOMContentLoaded", next);
  run();
};
addEventListener("DOMContentLoaded", next);
})();)";
  return "(() => {\nconst run = () => {\n" + std::string(script) + std::string(again);
}

// The strong reference lives for one round only, so between rounds the watcher does not keep a
// dropped window alive. Each measurement is awaited before the next sleep, so rounds of one window
// never overlap. It ends at the first tick after the window has closed.
Task<> keep_watching(EventLoop& loop, std::weak_ptr<PageWindow> watched) {
  while (true) {
    co_await sleep_for(loop, 1s);
    const std::shared_ptr<PageWindow> window = watched.lock();
    if (!window || !window->is_open()) co_return;
    co_await window->watch_geometry();
  }
}

}  // namespace

// The launch takes weak references to the engine, so it must be owned by a `shared_ptr` before
// `start` is called. A broken connection only kills the process: the clean-up then comes from the
// exit callback, as it does for any other end.
Engine::Engine(EventLoop& loop, BrowserOptions options, WebviewServices services, ProcessStarter start_process)
    : loop_(loop),
      options_(std::move(options)),
      services_(std::move(services)),
      start_process_(std::move(start_process)),
      connection_(
          loop, [this](std::string_view bytes) { write(bytes); },
          [this](const std::string& session, const std::string& method, const Json& params) {
            handle_event(session, method, params);
          },
          [this](const std::string&) { kill(); }),
      exited_(loop) {}

void Engine::write(std::string_view bytes) {
  // Bytes written before `launch` has stored the process are dropped, so no command may be sent
  // earlier than that.
  if (process_) process_->write(bytes);
}

Result<> Engine::launch() {
  // No feature lists: the browser keeps only the last --disable-features or --enable-features, and the wrapper's
  // (such as the one that lets pages frame the loopback hosts) must hold.
  // The browser opens the first window's page while it starts, empty and without its controls, and the first window
  // takes it (see `adopt_startup_page`). It is empty: an address of the own origin would be fetched from the network
  // before the layer could hold its requests.
  std::vector<std::string> arguments{"--remote-debugging-pipe", "--user-data-dir=" + options_.profile_folder.string(),
                                     "--no-first-run", "--no-default-browser-check",
                                     "--app=" + std::string(startup_page_address)};
  // The browser refuses to run as the superuser with its sandbox on.
  if (is_superuser()) arguments.emplace_back("--no-sandbox");
  // The caller's arguments go last, so theirs hold wherever the browser keeps the last of a
  // repeated switch.
  arguments.insert(arguments.end(), options_.arguments.begin(), options_.arguments.end());

  // The process callbacks may come after the engine has gone, so they hold it weakly and then do
  // nothing.
  const std::weak_ptr<Engine> weak = weak_from_this();
  ProcessEvents events{
      .on_output =
          [weak](std::string_view bytes) {
            const auto engine = weak.lock();
            if (!engine) return;
            // An empty chunk marks the end of the output. Closing fails the waiting commands,
            // among them the version question of `start`, but kills nothing; the exit callback
            // follows and does the rest.
            if (bytes.empty()) {
              engine->connection_.close("The browser closed its pipe.");
            } else {
              engine->connection_.receive(bytes);
            }
          },
      .on_write_failed =
          [weak](IoError) {
            if (const auto engine = weak.lock()) engine->kill();
          },
      .on_exit =
          [weak](ExitCode code) {
            if (const auto engine = weak.lock()) engine->handle_exit(code);
          },
  };
  auto started = start_process_({.program = options_.executable,
                                 .arguments = std::move(arguments),
                                 .pipes = ProcessPipes::browser_pipe,
                                 .lifetime = ProcessLifetime::ends_with_parent},
                                std::move(events));
  const std::string executable = options_.executable.string();
  if (!started && started.error().kind == io_kind::not_found) {
    return fail("No browser was found at " + executable + ".");
  }
  if (!started) return fail("The browser at " + executable + " could not be started: " + started.error().text() + ".");
  process_ = std::move(*started);
  return {};
}

// Asks two questions in turn: the version, which shows that the browser is alive and speaks the
// protocol, and the holding of new pages, without which no window could be set up. Each reply
// resolves a promise that the callback holds a copy of, so a reply after the time limit still has
// something to resolve.
Task<Result<>> Engine::start() {
  CO_TRY(launch());
  mark_start_step("browser_started");
  const Promise<Reply> version(loop_);
  connection_.send(browser_session, "Browser.getVersion", {}, [version](Reply reply) { version.resolve(reply); });
  const std::optional<Reply> answer = co_await version.wait_for(answer_limit);
  const std::string executable = options_.executable.string();
  // An empty `answer` means the time ran out; a filled one holding an error means the command
  // failed, often because the pipe closed. Only in the second case is an exit likely to follow, so
  // only then is its code awaited.
  if (!answer || !*answer) {
    if (answer && !exit_code_) co_await exited_.wait_for(exit_limit);
    if (!exit_code_) {
      kill();
      co_return fail("The browser at " + executable + " did not answer.");
    }
    // With code 0 at this point, the process handed its request to a browser already running on
    // the profile and left. Code 21 means that the other browser did not take it. Either way the
    // profile is in use.
    if (*exit_code_ == 0 || *exit_code_ == profile_in_use_code) {
      co_return fail("The browser profile folder " + options_.profile_folder.string() +
                     " is in use by another browser.");
    }
    co_return fail("The browser at " + executable + " ended at start with exit code " + std::to_string(*exit_code_) +
                   ".");
  }

  mark_start_step("browser_answered");
  const std::string product = text_of(member(**answer, "product"));
  // For "Name/1.2.3" the slash is at 4, so the text from 5 on, "1.2.3", is kept. Without a slash,
  // `npos + 1` wraps to 0 and the whole text is kept.
  version_ = product.substr(product.find('/') + 1);
  // An unexpected version text leaves the version empty and does not fail the start.
  if (!is_identifier(version_, 40, ".")) version_.clear();
  // Decides in `open_window` that windows are asked for over the pipe and not by a second browser
  // start.
  headless_ = contains(text_of(member(**answer, "userAgent")), "Headless");

  // Every new page is held until the layer has set it up; those that nobody asked for are closed.
  const Promise<Reply> attaching(loop_);
  // With `flatten`, the traffic of each page comes over the one pipe, marked with its session id;
  // `handle_event` relies on that to find the window.
  connection_.send(browser_session, "Target.setAutoAttach",
                   {{"autoAttach", true},
                    {"waitForDebuggerOnStart", true},
                    {"flatten", true},
                    {"filter", Json::array({{{"type", "page"}}})}},
                   [attaching](Reply reply) { attaching.resolve(reply); });
  const std::optional<Reply> attached = co_await attaching.wait_for(answer_limit);
  if (!attached || !*attached) {
    kill();
    co_return fail("The browser at " + executable + " refused to be driven.");
  }
  mark_start_step("pages_held");
  co_return Result<>();
}

// Gets a page in one of three ways: the startup page, a second browser start, or a command over
// the pipe. All three end in `set_up_session`, which resolves `attached`. Only then is the window
// placed, given its menu and sent to its address.
Task<Result<std::shared_ptr<Window>>> Engine::open_window(WindowOptions options, WindowRole role) {
  if (finished_) co_return fail("The browser has ended.");
  // A window enters `windows_` only once it is set up, so the pending ones are checked too;
  // otherwise two quick calls with one label would both pass. A menu window shares its owner's
  // label and is exempt.
  const auto taken = [&](const Opening& opening) { return opening.window->label() == options.label; };
  if (role == WindowRole::labelled && (windows_.contains(options.label) || std::ranges::any_of(opening_, taken))) {
    co_return fail("A window labelled " + options.label + " is already open.");
  }
  mark_start_step("window_asked");
  prepare_named_files(options.url);
  // The page's address ends in "#" and this token, which is how `attach_page` knows it. Since the
  // "#" is matched too, number 1 is not mistaken for number 11.
  const std::string token = "quorvane-window-" + std::to_string(++windows_made_);
  const auto window = std::make_shared<PageWindow>(weak_from_this(), std::move(options), role, token);
  const Promise<Result<>> attached(loop_);
  // Must come before the page is asked for: `attach_page` looks for its window here, and `finish`
  // fails the entries it finds here.
  opening_.push_back({window, attached});
  if (role == WindowRole::menu || !adopt_startup_page(window, attached)) {
    if (headless_ || app_windows_refused_) {
      create_target(*window, attached);
    } else {
      launch_app_window(*window, attached);
    }
  }
  std::optional<Result<>> outcome = co_await attached.wait_for(open_limit);
  // Removed whatever the outcome. A page that attaches after the time limit then matches nothing,
  // and `attach_page` closes it as one that nobody asked for.
  std::erase_if(opening_, [&](const Opening& opening) { return opening.window == window; });
  if (!outcome) outcome = fail("The browser did not open the window in time.");
  if (!*outcome) {
    // A page that attached but whose set-up failed or took too long exists in the browser and has
    // to be closed. Without a target id there is nothing to close yet.
    if (!window->target_id().empty()) window->close();
    co_return fail(outcome->error());
  }
  // A menu window is not listed by label, as it would replace its owner; it is reached through the
  // owner instead.
  if (role == WindowRole::labelled) windows_[window->label()] = window;
  mark_start_step("window_set_up");

  co_await window->place();
  mark_start_step("window_placed");
  if (window->options().menu) {
    const Menu& menu = *window->options().menu;
    // Three items give 24 + 36 * 3 = 132. An empty menu is sized as if it had one item, 60.
    const int height = 24 + 36 * static_cast<int>(std::max<std::size_t>(menu.items.size(), 1));
    // Beside the right edge of its window.
    const Result<Geometry> beside = co_await window->geometry();
    std::optional<Position> position;
    // With the window at x 100 and 800 wide, the menu starts at x 900, level with its top. When
    // the geometry is not known, the position is left unset.
    if (beside) position = Position{beside->position.x + beside->outer_size.width, beside->position.y};
    // These options carry no menu of their own, so the recursion goes one level deep. A menu that
    // fails to open does not fail its window.
    auto opened =
        co_await open_window({.label = window->label(),
                              .title = menu.title,
                              .url = Url::parse(std::string(own_origin) + std::string(menu_page_path)).value(),
                              .inner_size = {240, height},
                              .position = position,
                              .focus = InitialFocus::left},
                             WindowRole::menu);
    if (opened) {
      const auto menu_window = std::static_pointer_cast<PageWindow>(*opened);
      // The menu holds its owner weakly while the owner holds the menu strongly, so the two do not
      // keep each other alive.
      menu_window->set_menu_owner(window);
      window->set_menu_window(menu_window);
    }
  }
  loop_.spawn(keep_watching(loop_, window));
  // Posted, so the navigation does not start inside this call. The window may be closed or dropped
  // in between, hence the weak reference and the check.
  loop_.post([weak = std::weak_ptr(window)] {
    if (const auto opened = weak.lock(); opened && opened->is_open()) {
      mark_start_step("navigation_asked");
      [[maybe_unused]] const auto navigating = opened->navigate(opened->options().url);
    }
  });
  co_return std::static_pointer_cast<Window>(window);
}

// A window without the browser's controls comes from starting the browser once more: it hands the request to the
// running one, which opens the window and holds it like any other new page.
void Engine::launch_app_window(const PageWindow& window, Promise<Result<>> attached) {
  std::vector<std::string> arguments{"--user-data-dir=" + options_.profile_folder.string(),
                                     "--app=" + window.first_address()};
  if (is_superuser()) arguments.emplace_back("--no-sandbox");
  const std::weak_ptr<Engine> weak = weak_from_this();
  const std::string token = window.token();
  // The fallback when the second start fails or ends with an error: the page is asked for over the
  // pipe. The flag is never reset, so later windows go that way at once. An opening that already
  // has a target is left alone, or it would get two pages.
  const auto refused = [weak, token, attached] {
    const auto engine = weak.lock();
    if (!engine || attached.is_settled()) return;
    engine->app_windows_refused_ = true;
    for (const Opening& opening : engine->opening_) {
      if (opening.window->token() == token && opening.window->target_id().empty()) {
        engine->create_target(*opening.window, attached);
      }
    }
  };
  auto handover = start_process_({.program = options_.executable, .arguments = std::move(arguments)},
                                 {.on_exit = [refused](ExitCode code) {
                                   // Code 0 only says that the request was handed over. The
                                   // opening is completed by the attach event, or ended by the
                                   // time limit in `open_window`.
                                   if (code != 0) refused();
                                 }});
  if (!handover) return loop_.post(refused);
  handovers_.push_back(std::move(*handover));
  // Each ends by itself within a second; only the latest few are kept.
  if (handovers_.size() > 16) handovers_.erase(handovers_.begin());
}

// The page has shown nothing but the empty document yet, so the set-up comes before anything of the window's runs
// there, as it does for a page held at its start: the window's address comes only after it.
bool Engine::adopt_startup_page(const std::shared_ptr<PageWindow>& window, Promise<Result<>> attached) {
  // The startup page is given up here even when it is not used. `windows_made_` already counts the
  // window being opened, so 1 means the first.
  const std::optional<StartupPage> page = std::exchange(startup_page_, std::nullopt);
  if (!page || windows_made_ > 1) return false;
  mark_start_step("window_attached");
  window->attach(page->target_id, page->session);
  // Registered before the set-up commands go out, because `handle_event` drops events of a session
  // it does not know, such as the script contexts reported after `Runtime.enable`.
  sessions_[page->session] = {.window = window, .is_page = true};
  set_up_session(page->session, window, true, [attached](Result<> outcome) { attached.resolve(std::move(outcome)); });
  return true;
}

void Engine::create_target(const PageWindow& window, Promise<Result<>> attached) {
  const WindowOptions& options = window.options();
  Json params = {{"url", window.first_address()},
                 {"newWindow", true},
                 {"width", options.inner_size.width},
                 {"height", options.inner_size.height},
                 {"focus", options.focus == InitialFocus::taken}};
  if (options.position) {
    params["left"] = options.position->x;
    params["top"] = options.position->y;
  }
  // Only a failure settles `attached` here. Success is left to the attach event and the set-up, as
  // a page that merely exists is not ready.
  connection_.send(browser_session, "Target.createTarget", std::move(params), [attached](Reply reply) {
    if (!reply) attached.resolve(fail("The browser did not open a window: " + reply.error()));
  });
}

std::shared_ptr<Window> Engine::find_window(std::string_view label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

Task<Result<std::vector<ProcessId>>> Engine::process_ids() {
  if (finished_) co_return fail("The browser has ended.");
  const Promise<Reply> info(loop_);
  connection_.send(browser_session, "SystemInfo.getProcessInfo", {}, [info](Reply reply) { info.resolve(reply); });
  const std::optional<Reply> answer = co_await info.wait_for(5s);
  if (!answer) co_return fail("The browser did not list its processes.");
  if (!*answer) co_return fail(answer->error());
  std::vector<ProcessId> ids;
  // The browser's own process comes first, even if the browser's list is empty. That list may name
  // it again, hence the check for duplicates below.
  if (process_) ids.push_back(process_->id());
  for (const Json& entry : member(**answer, "processInfo")) {
    const Json& id = member(entry, "id");
    if (id.is_number_unsigned() && std::ranges::find(ids, id.get<ProcessId>()) == ids.end()) {
      ids.push_back(id.get<ProcessId>());
    }
  }
  co_return ids;
}

void Engine::shut_down() {
  if (finished_ || shutting_down_) return;
  // Set before anything is sent, so that `finish` reports the coming exit as asked for and not as
  // a failure.
  shutting_down_ = true;
  connection_.send(browser_session, "Browser.close", {});
  // The browser also ends when its pipe closes, and is killed when it takes too long.
  if (process_) process_->close_input();
  // Holds the engine weakly, so the pending timer does not keep it alive.
  loop_.start_timer(loop_.now() + exit_limit, [weak = weak_from_this()] {
    if (const auto engine = weak.lock()) engine->kill();
  });
}

void Engine::kill() {
  // Changes no state here; windows and waiting commands are dealt with when the exit is reported.
  if (process_) process_->kill();
}

bool Engine::context_alive(const std::string& session, std::int64_t context) const {
  // Context ids are told apart only within a session, so the key needs both: context 3 of one
  // session is another document than context 3 of the next.
  return contexts_.contains({session, context});
}

void Engine::forget_window(const PageWindow& window) {
  const auto found = windows_.find(window.label());
  // The pointer is compared as well as the label: a menu window carries its owner's label, and
  // forgetting it must not remove the owner.
  if (found != windows_.end() && found->second.get() == &window) windows_.erase(found);
}

void Engine::deliver(const std::string& session, std::int64_t context, const Json& message,
                     std::function<void(bool)> delivered) {
  deliver_text(session, context, to_json_text(message), std::move(delivered));
}

void Engine::deliver_text(const std::string& session, std::int64_t context, std::string_view message,
                          std::function<void(bool)> delivered) {
  // The message is pasted into the script as an expression, so it has to be complete JSON text:
  // `{"a":1}` becomes `globalThis.__quorvaneHostReceive({"a":1})`.
  constexpr std::string_view call_open = "globalThis.__quorvaneHostReceive(";
  std::string expression;
  expression.reserve(call_open.size() + message.size() + 1);
  expression.append(call_open).append(message).push_back(')');
  connection_.send(session, "Runtime.evaluate", {{"expression", std::move(expression)}, {"contextId", context}},
                   [delivered = std::move(delivered)](Reply reply) {
                     // A script that throws still gets a successful reply, with the exception
                     // inside it, so both are looked at before the message counts as delivered.
                     if (delivered) delivered(reply && member(*reply, "exceptionDetails").is_null());
                   });
}

void Engine::handle_event(const std::string& session, const std::string& method, const Json& params) {
  if (method == "Target.attachedToTarget") {
    // The root session reports pages; a page's or frame's session reports the frames below it.
    return session.empty() ? attach_page(params) : attach_frame(session, params);
  }
  if (method == "Target.detachedFromTarget") return detach(text_of(member(params, "sessionId")));
  const auto found = sessions_.find(session);
  if (found == sessions_.end()) return;
  // A copy, so that `info` stays valid if a handler below removes the session.
  const SessionInfo info = found->second;
  const std::shared_ptr<PageWindow> window = info.window.lock();
  if (!window) return;

  if (method == "Runtime.executionContextCreated") {
    const Json& context = member(params, "context");
    const Json& aux = member(context, "auxData");
    const Json& id = member(context, "id");
    // Contexts that are not a document's main world, such as isolated ones, are passed over, and
    // so is an event that lacks the mark.
    if (member(aux, "isDefault") != Json(true) || !id.is_number_integer()) return;
    contexts_[{session, id.get<std::int64_t>()}] = {.origin = origin_of(text_of(member(context, "origin"))),
                                                    .frame_id = text_of(member(aux, "frameId"))};
  } else if (method == "Runtime.executionContextDestroyed") {
    const Json& id = member(params, "executionContextId");
    if (id.is_number_integer()) contexts_.erase({session, id.get<std::int64_t>()});
  } else if (method == "Runtime.executionContextsCleared") {
    std::erase_if(contexts_, [&](const auto& entry) { return entry.first.first == session; });
  } else if (method == "Runtime.bindingCalled") {
    handle_binding_call(session, params);
  } else if (method == "Fetch.requestPaused") {
    handle_request(session, params);
  } else if (method == "Inspector.targetCrashed") {
    // The contexts went with the crashed process; dropping them makes `context_alive` answer false
    // for them.
    std::erase_if(contexts_, [&](const auto& entry) { return entry.first.first == session; });
    window->on_process_failed.notify(info.is_page ? ProcessFailure::renderer_exited
                                                  : ProcessFailure::frame_renderer_exited);
  } else if (method == "Page.windowOpen") {
    // Only tells the application which address was wanted. The popup itself is closed in
    // `attach_page`.
    const std::optional<Url> wanted = Url::parse(text_of(member(params, "url")));
    if (wanted && window->options().on_new_window_refused) window->options().on_new_window_refused(*wanted);
  } else if (info.is_page) {
    // Other events count only from the top page, so a frame's events are not taken for the
    // window's own.
    window->handle_event(method, params);
  }
}

void Engine::attach_page(const Json& params) {
  const std::string session = text_of(member(params, "sessionId"));
  const Json& target = member(params, "targetInfo");
  const std::string target_id = text_of(member(target, "targetId"));
  const std::string address = text_of(member(target, "url"));
  // An opening that already has a target no longer matches, so each takes one page at most.
  const auto opening = std::ranges::find_if(opening_, [&](const Opening& entry) {
    return entry.window->target_id().empty() && address.ends_with("#" + entry.window->token());
  });
  if (opening == opening_.end() && !session.empty() && windows_made_ == 0 && !startup_page_ &&
      address == startup_page_address) {
    startup_page_ = StartupPage{.target_id = target_id, .session = session};
    return;
  }
  // A popup, or a window that somebody opened by hand. It may run only with every request held, so that its opener
  // goes on and nothing leaves before it is closed.
  if (opening == opening_.end() || session.empty()) {
    // Closes the page only once the command that lets it run has been answered. The reply may come
    // after the engine has gone, so `weak` is checked before `this` is used.
    const auto close = [this, weak = weak_from_this(), target_id](Reply) {
      if (!weak.expired()) connection_.send(browser_session, "Target.closeTarget", {{"targetId", target_id}});
    };
    connection_.send(session, "Fetch.enable", {{"patterns", Json::array({{{"urlPattern", "*"}}})}});
    connection_.send(session, "Runtime.runIfWaitingForDebugger", {}, close);
    return;
  }
  const std::shared_ptr<PageWindow> window = opening->window;
  const Promise<Result<>> attached = opening->attached;
  mark_start_step("window_attached");
  window->attach(target_id, session);
  sessions_[session] = {.window = window, .is_page = true};
  set_up_session(session, window, true, [attached](Result<> outcome) { attached.resolve(std::move(outcome)); });
}

void Engine::attach_frame(const std::string& parent, const Json& params) {
  const std::string session = text_of(member(params, "sessionId"));
  const auto found = sessions_.find(parent);
  // A frame's session records its window too, so a frame within a frame finds the same window
  // through its parent.
  const std::shared_ptr<PageWindow> window = found == sessions_.end() ? nullptr : found->second.window.lock();
  if (!window || session.empty()) return;
  sessions_[session] = {.window = window, .is_page = false};
  set_up_session(session, window, false, [](Result<>) {});
}

// Before a held target runs, every document it will show gets the page interface, the window's scripts and the
// layer's handling of requests; its cross-origin frames are held in turn.
void Engine::set_up_session(const std::string& session, const std::shared_ptr<PageWindow>& window, bool is_page,
                            std::function<void(Result<>)> done) {
  // These are all sent without waiting for one another. The target stays held until every one has
  // been answered, so no document runs with only part of the set-up.
  std::vector<std::pair<std::string_view, Json>> commands{
      {"Page.enable", {}},
      {"Runtime.enable", {}},
      {"Inspector.enable", {}},
      {"Runtime.addBinding", {{"name", binding_name}}},
      {"Page.addScriptToEvaluateOnNewDocument", {{"source", scripts::webview::host}}},
  };
  for (const InitializationScript& script : window->options().scripts) {
    if (script.frames == Frames::all) {
      commands.emplace_back("Page.addScriptToEvaluateOnNewDocument", Json{{"source", for_every_document(script.text)}});
    } else if (is_page) {
      // A block keeps the script to the top frame even where a frame shares the page's process.
      commands.emplace_back("Page.addScriptToEvaluateOnNewDocument",
                            Json{{"source", "if (globalThis === globalThis.top) {\n" + script.text + "\n}"}});
    }
  }
  // Documents are paused from any address, but other requests, such as images and scripts, only
  // when they go to the own origin.
  const Json own_requests = {{"urlPattern", std::string(own_origin) + "/*"}};
  const Json documents = {{"urlPattern", "*"}, {"resourceType", "Document"}};
  commands.emplace_back("Fetch.enable", Json{{"patterns", Json::array({documents, own_requests})}});
  // Held frames come back through `attach_frame`, which runs this same set-up on them, so nesting
  // is covered at any depth.
  commands.emplace_back("Target.setAutoAttach", Json{{"autoAttach", true},
                                                     {"waitForDebuggerOnStart", true},
                                                     {"flatten", true},
                                                     {"filter", Json::array({{{"type", "iframe"}}})}});
  if (is_page) {
    commands.emplace_back("Network.enable", Json{{"maxPostDataSize", 0}});
    // Lets the page behave as focused even while its window is not.
    commands.emplace_back("Emulation.setFocusEmulationEnabled", Json{{"enabled", true}});
  }

  struct Progress {
    std::size_t left;
    std::function<void(Result<>)> done;
  };
  // Shared by all the replies. A page without scripts of its own waits for nine, a frame for
  // seven. `done` is taken out on the first failure or after the last success, and the replies
  // that follow find it empty, so it is called once.
  const auto progress = std::make_shared<Progress>(commands.size(), std::move(done));
  for (auto& [method, params] : commands) {
    // `method` views a string literal, so the callback can still use it after `commands` has gone.
    connection_.send(
        session, method, std::move(params), [this, weak = weak_from_this(), session, progress, method](Reply reply) {
          if (!progress->done || weak.expired()) return;
          if (!reply) {
            std::exchange(progress->done,
                          {})(fail("The browser refused " + std::string(method) + ": " + reply.error()));
            return;
          }
          if (--progress->left > 0) return;
          connection_.send(
              session, "Runtime.runIfWaitingForDebugger", {},
              [done = std::exchange(progress->done, {})](Reply ran) { done(ran ? Result<>() : fail(ran.error())); });
        });
  }
}

void Engine::detach(const std::string& session) {
  // The startup page can go before a window has taken it; it is in no other map until then.
  if (startup_page_ && startup_page_->session == session) startup_page_.reset();
  const auto found = sessions_.find(session);
  if (found == sessions_.end()) return;
  const SessionInfo info = found->second;
  // Erased before the rest, so nothing below finds the session again.
  sessions_.erase(found);
  std::erase_if(contexts_, [&](const auto& entry) { return entry.first.first == session; });
  connection_.forget_session(session);
  const std::shared_ptr<PageWindow> window = info.window.lock();
  if (!info.is_page || !window) return;
  // The frames of a page go with it.
  for (auto entry = sessions_.begin(); entry != sessions_.end();) {
    const auto next = std::next(entry);
    // A frame's session returns early above, so this recursion removes just that one entry and
    // `next` stays valid. The key is copied because its entry is erased during the call.
    if (entry->second.window.lock() == window) detach(std::string(entry->first));
    entry = next;
  }
  window->mark_closed(std::nullopt);
}

void Engine::handle_exit(ExitCode code) {
  // Stored before anything is resolved, since `start` reads it when it resumes. The connection
  // closes before the windows do, so commands sent while they close fail at once.
  exit_code_ = code;
  connection_.close("The browser has ended.");
  exited_.resolve();
  finish();
}

void Engine::finish() {
  if (std::exchange(finished_, true)) return;
  const std::optional<ProcessFailure> failure =
      shutting_down_ ? std::nullopt : std::optional(ProcessFailure::browser_exited);
  // The list is moved out before it is walked, as is the map of windows below, so code that comes
  // back into the engine meanwhile cannot disturb the loops.
  for (const Opening& opening : std::exchange(opening_, {})) opening.attached.resolve(fail("The browser has ended."));
  for (const auto& [label, window] : std::exchange(windows_, {})) {
    // Menu windows are not in `windows_`, so each is closed through its owner.
    if (const auto menu = window->menu_window()) menu->mark_closed(failure);
    window->mark_closed(failure);
  }
  sessions_.clear();
  contexts_.clear();
  handovers_.clear();
  // Comes last, so the callback finds the windows closed and the maps empty.
  if (on_exited) on_exited();
}

}  // namespace quorvane::devtools
