// Drives the installed Chromium through a wrapper of the test's own that makes it headless and sends the reserved
// .test names to a page server on the loopback.
#include "webview/browser.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/async.h"
#include "base/text.h"
#include "platform/testing/temporary_folder.h"
#include "webview/evaluation.h"
#include "webview/testing/page_server.h"

namespace quorvane {
namespace {

constexpr std::string_view installed_browser = "/usr/bin/chromium";
// Without 'unsafe-inline' the browser refuses inline scripts, so the page's `inlineRan` must stay
// unset while /app.js, from its own origin, runs.
constexpr std::string_view policy = "script-src 'self'";

// The program's own pages, as the browser asks for them by path; a path that is not listed gives
// nothing. The bodies are built at each request, so frame_origin must be set before the first
// window opens.
class Pages final : public AssetSource {
 public:
  std::optional<Asset> find(std::string_view path) const override {
    if (path == "/" || path == "/index.html") {
      return Asset{.content_type = "text/html",
                   .body =
                       "<!doctype html><script>window.inlineRan = true;</script><script src=\"/app.js\"></script>"
                       "<iframe src=\"" +
                       frame_origin + "/frame.html\"></iframe>",
                   .headers = {{"Content-Security-Policy", std::string(policy)}}};
    }
    if (path == "/app.js") return Asset{.content_type = "text/javascript", .body = std::string(app_script)};
    // The page reaches into its first frame while that frame still shows its empty document; the second loads alone.
    if (path == "/frames.html") {
      return Asset{.content_type = "text/html",
                   .body =
                       "<!doctype html><iframe src=\"/framed.html\"></iframe><iframe src=\"/framed.html\"></iframe>"
                       "<script>document.querySelector(\"iframe\").contentDocument.body;</script>"};
    }
    if (path == "/framed.html") {
      return Asset{.content_type = "text/html", .body = "<script>window.hostSeen = typeof __quorvaneHost;</script>"};
    }
    if (path == "/inner.html") {
      return Asset{.content_type = "text/html", .body = "<script src=\"/inner.js\"></script>"};
    }
    // This frame sits two levels down, so it reports to `top`; the frame around it reports to its
    // parent, which is the same page.
    if (path == "/inner.js") {
      return Asset{.content_type = "text/javascript",
                   .body = "__quorvaneHost.invoke('ping').then(v => top.postMessage('inner:' + v, '*'));"};
    }
    return std::nullopt;
  }

  std::string frame_origin;

 private:
  // Reports what the page saw in globals that the test reads back by evaluation.
  static constexpr std::string_view app_script = R"(
    window.appRan = true;
    window.frameSaid = [];
    addEventListener("message", (event) => window.frameSaid.push(event.data));
    __quorvaneHost.invoke("ping", { origin: "https://forged.test", window: "main" })
      .then((value) => { window.topSaid = value; }, (error) => { window.topSaid = "error:" + error; });
    const channel = new __quorvaneHost.Channel();
    window.heard = [];
    channel.onmessage = (message) => window.heard.push(message);
    __quorvaneHost.invoke("subscribe", { onEvent: channel });
    __quorvaneHost.window.isMaximized().then((maximized) => { window.maximized = maximized; });
    addEventListener("DOMContentLoaded", () => {
      const button = document.createElement("button");
      button.style = "position:fixed;left:0;top:0;width:100px;height:100px";
      button.onclick = (event) => {
        window.clicked = event.isTrusted;
        window.open("http://popup.test/wanted");
      };
      document.body.append(button);
    });
  )";
};

std::string frame_page(std::string_view inner_origin) {
  // The call claims the program's origin in its arguments. It must still be refused, because the
  // frame's real origin decides. The frame inside it does come from the program's origin and is
  // answered.
  return "<!doctype html><script>__quorvaneHost.invoke('ping', { origin: 'http://quorvane.localhost' })"
         ".then(v => parent.postMessage('frame:' + v, '*'), e => parent.postMessage('frame error:' + e, '*'));"
         "</script><iframe src=\"" +
         std::string(inner_origin) + "/inner.html\"></iframe>";
}

// Runs one task on a real loop, stopping it at the end or after a minute at most.
template <typename T>
T run(SystemEventLoop& loop, Task<T> task) {
  std::optional<T> result;
  // The lambda captures nothing and takes all it needs as parameters, which live in the
  // coroutine's frame. Captures would die with the temporary lambda while the coroutine still
  // runs.
  loop.spawn([](Task<T> inner, std::optional<T>& slot, SystemEventLoop& owner) -> Task<> {
    slot.emplace(co_await inner);
    owner.stop();
  }(std::move(task), result, loop));
  const EventLoop::TimerId limit = loop.start_timer(loop.now() + 60s, [&loop] { loop.stop(); });
  loop.run();
  // Several tasks are run on one loop, and a timer left behind could stop a later one early.
  loop.cancel_timer(limit);
  if (!result) throw std::runtime_error("the task did not end within a minute");
  return std::move(*result);
}

// The page's answer to `script` once it equals `expected`, or its last answer after five seconds.
Task<std::string> answer_when(EventLoop& loop, Window& window, std::string script, std::string expected) {
  std::string last;
  for (int attempt = 0; attempt < 50; ++attempt) {
    // A failed evaluation becomes text and is tried again, as happens while a page is still
    // loading. Since the last answer is returned, a mismatch shows in the test's output what the
    // page said.
    last = (co_await eval_small(loop, window, script)).value_or("eval failed");
    if (last == expected) break;
    co_await sleep_for(loop, 100ms);
  }
  co_return last;
}

bool any_alive(const std::vector<ProcessId>& ids) {
  return std::ranges::any_of(ids, [](ProcessId id) {
    // The first three fields of the process's stat entry are its id, name and state. If the
    // process is gone the file does not open and the read fails, which counts as not alive, as
    // does "Z", an exited process not yet collected.
    std::ifstream status("/proc/" + std::to_string(id) + "/stat");
    std::string pid, name, state;
    return status >> pid >> name >> state && state != "Z";
  });
}

class RealBrowser : public testing::Test {
 protected:
  void SetUp() override {
    // Skips each test of this fixture, even the one that wants no browser to be found.
    if (!std::filesystem::exists(installed_browser)) GTEST_SKIP() << "no browser is installed";
    const Path wrapper = folder.path / "browser";
    // The stream is a temporary, so the script is written and closed before anything runs it.
    // `exec` puts the browser in the shell's place under the same process id, and "$@" hands on
    // the layer's arguments unchanged.
    std::ofstream(wrapper) << "#!/bin/sh\nexec " << installed_browser
                           << " --headless --host-resolver-rules='MAP *.test 127.0.0.1'"
                           << " --disable-features=LocalNetworkAccessChecks \"$@\"\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    options = {.executable = wrapper,
               .profile_folder = folder.path / "profile",
               .arguments = {"--disable-renderer-backgrounding", "--disable-background-timer-throttling",
                             "--disable-backgrounding-occluded-windows"}};
    // The server's port is known only at run time. The name differs from the program's, so the
    // frame is cross-origin although it is served on the same machine.
    pages->frame_origin = "http://frames.test:" + std::to_string(server.port());
  }

  WebviewServices services() {
    // Every grant is for the window "main", so the same page in the window "side" is refused.
    const auto grant = [](std::string command) {
      return CommandGrant{.command = std::move(command), .window_label = "main"};
    };
    return {.assets = pages,
            .grants = {grant("ping"), grant("subscribe"), grant(std::string(window_command::is_maximized))},
            .on_command = [this](CommandCall& call) {
              // Recorded for each call that gets as far as the program, so the test can show that
              // refused calls never did.
              callers.push_back(call.caller());
              if (call.name() == "ping") {
                call.reply(Json("pong"));
              } else if (const auto channel = call.channel("onEvent")) {
                // Sent before the reply, to check that the page hears all three and in this order.
                for (int n = 1; n <= 3; ++n) channel->send(Json(n));
                call.reply(Json());
              } else {
                return false;
              }
              return true;
            }};
  }

  // Declared first and so destroyed last, after the page server and the folder.
  const std::unique_ptr<SystemEventLoop> loop = SystemEventLoop::create();
  TemporaryFolder folder;
  BrowserOptions options;
  std::shared_ptr<Pages> pages = std::make_shared<Pages>();
  PageServer server{{{"/frame.html", frame_page("http://quorvane.localhost")}}};
  std::vector<Caller> callers;
};

// Walks one window through its life and adds a text for each step; the test compares the whole
// list, so a step that is missing or adds an entry fails as surely as a wrong answer. The steps
// build on each other: the click needs the loaded page, and the crash has to come after all that
// reads it.
Task<std::vector<std::string>> use_a_window(EventLoop& loop, Webview& webview, std::vector<std::string>& refused) {
  std::vector<std::string> seen;
  std::vector<NavigationOutcome> outcomes;
  const auto opened = co_await webview.open_window(
      {.label = "main",
       .title = "Quorvane",
       .url = Url::parse("http://quorvane.localhost/index.html").value(),
       .inner_size = {800, 600},
       .allow_navigation = [](const Url& url) { return url.host != "blocked.test"; },
       .on_new_window_refused = [&refused](const Url& url) { refused.push_back(url.text()); }});
  if (!opened) co_return std::vector<std::string>{"open failed: " + opened.error()};
  const std::shared_ptr<Window> window = *opened;
  window->on_navigation_completed.add([&outcomes](const NavigationOutcome& outcome) { outcomes.push_back(outcome); });
  std::vector<ProcessFailure> failures;
  window->on_process_failed.add([&failures](ProcessFailure failure) { failures.push_back(failure); });

  // The page under its policy, the answers by true origin, the channel in order.
  seen.push_back(co_await answer_when(loop, *window, "window.appRan === true && !window.inlineRan", "true"));
  seen.push_back(co_await answer_when(loop, *window, "window.topSaid", "\"pong\""));
  seen.push_back(co_await answer_when(loop, *window, "window.heard", "[1,2,3]"));
  seen.push_back(co_await answer_when(loop, *window, "window.maximized", "false"));
  // The two frames report in no fixed order, so a copy of the list is sorted before it is
  // compared.
  seen.push_back(co_await answer_when(loop, *window, "window.frameSaid.slice().sort()",
                                      R"(["frame error:command_not_allowed","inner:pong"])"));

  // The same page in a window that the table does not name may call nothing.
  const auto side = co_await webview.open_window({.label = "side",
                                                  .title = "side",
                                                  .url = Url::parse("http://quorvane.localhost/").value(),
                                                  .inner_size = {400, 300}});
  // If the window does not open nothing is added, and the list comes out one entry short.
  if (side) {
    seen.push_back(co_await answer_when(loop, **side, "window.topSaid", "\"error:command_not_allowed\""));
    (*side)->close();
  }

  // A trusted click, and the window that its handler wanted.
  for (const MouseEvent event : {MouseEvent::moved, MouseEvent::pressed, MouseEvent::released}) {
    if (!co_await dispatch_native_mouse(loop, *window, event, {50, 50})) seen.emplace_back("mouse refused");
  }
  seen.push_back(co_await answer_when(loop, *window, "window.clicked", "true"));

  // A navigation that the policy refuses leaves the page where it is.
  outcomes.clear();
  [[maybe_unused]] const auto navigating = window->navigate(Url::parse("http://blocked.test/").value());
  co_await sleep_for(loop, 500ms);
  // `appRan` is still set, so the old document was neither replaced nor emptied.
  seen.push_back(co_await answer_when(loop, *window, "window.appRan", "true"));
  seen.push_back(outcomes.size() == 1 && outcomes[0].error == NavigationError::cancelled ? "refused" : "not refused");

  const Result<Geometry> shape = co_await window->geometry();
  seen.push_back(shape ? std::to_string(shape->inner_size.width) + "x" + std::to_string(shape->inner_size.height)
                       : shape.error());

  // A crashed page says so, and a reload revives it.
  [[maybe_unused]] const auto crashing = window->navigate(Url::parse("chrome://crash").value());
  // Waits up to 5 s for the failure to be reported, and goes on as soon as one is.
  for (int wait = 0; wait < 50 && failures.empty(); ++wait) co_await sleep_for(loop, 100ms);
  seen.push_back(failures.size() == 1 && failures[0] == ProcessFailure::renderer_exited ? "crashed" : "no crash");
  [[maybe_unused]] const auto reloading = window->reload();
  seen.push_back(co_await answer_when(loop, *window, "window.appRan", "true"));

  bool closed = false;
  window->on_closed.add([&closed] { closed = true; });
  window->close();
  for (int wait = 0; wait < 50 && !closed; ++wait) co_await sleep_for(loop, 100ms);
  // `window` still holds the object here, so the label must have been given up on closing and not
  // when the last owner let go.
  seen.push_back(closed && !webview.find_window("main") ? "closed" : "open");
  co_return seen;
}

TEST_F(RealBrowser, ShowsWindowsAndLeavesNoProcessBehind) {
  auto started = run(*loop, start_browser(*loop, system_process_starter(*loop), options, services()));
  ASSERT_TRUE(started) << started.error();
  std::unique_ptr<Webview> webview = std::move(*started);
  EXPECT_TRUE(is_identifier(webview->browser_version(), 40, ".")) << webview->browser_version();

  // Another start on the same profile fails and leaves nothing running.
  const auto second = run(*loop, start_browser(*loop, system_process_starter(*loop), options, services()));
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().find("is in use by another browser"), std::string::npos) << second.error();

  std::vector<std::string> refused;
  EXPECT_EQ(run(*loop, use_a_window(*loop, *webview, refused)),
            (std::vector<std::string>{
                "true", "\"pong\"", "[1,2,3]", "false", R"(["frame error:command_not_allowed","inner:pong"])",
                "\"error:command_not_allowed\"", "true", "true", "refused", "800x600", "crashed", "true", "closed"}));
  // The click handler's window.open was refused and reported once, with the address it wanted.
  EXPECT_EQ(refused, std::vector<std::string>{"http://popup.test/wanted"});

  // Only the top frame and the own-origin frame inside the cross-origin one reached the program.
  ASSERT_GE(callers.size(), 3U);
  for (const Caller& caller : callers) {
    EXPECT_EQ(caller.origin, "http://quorvane.localhost");
    EXPECT_EQ(caller.window_label, "main");
  }
  EXPECT_TRUE(std::ranges::any_of(callers, [](const Caller& caller) { return !caller.top_frame; }));

  // Read while the browser still runs; afterwards there would be nobody to ask. A failure gives an
  // empty list, which the next check rejects.
  const std::vector<ProcessId> processes = run(*loop, webview->process_ids()).value_or(std::vector<ProcessId>{});
  EXPECT_GE(processes.size(), 2U);
  bool exited = false;
  webview->on_exited.add([&exited] { exited = true; });
  webview->shut_down();
  // The exit is noticed only while the loop runs, so it is run until the flag is set, for 10 s at
  // most.
  run(*loop, [](EventLoop& owner, bool& done) -> Task<bool> {
    for (int wait = 0; wait < 100 && !done; ++wait) co_await sleep_for(owner, 100ms);
    co_return done;
  }(*loop, exited));
  EXPECT_TRUE(exited);
  webview.reset();
  // The loop is not needed any more: this blocks the thread between looks at the process table,
  // for up to 5 s.
  for (int wait = 0; wait < 50 && any_alive(processes); ++wait) system_clock().block_for(100ms);
  EXPECT_FALSE(any_alive(processes));
}

// Each document counts on itself the runs of the window's script for every frame: the top one, the frame that the
// page reached into while it was empty, and the other; the frames' own scripts saw the page interface.
constexpr std::string_view runs_seen = R"([document.runs, ...[...document.querySelectorAll("iframe")].map((frame) =>
  [frame.contentWindow.location.pathname, frame.contentDocument.runs, frame.contentWindow.hostSeen])])";
// The top document ran the script once, then each frame gives its path, its own count and the type
// of the page interface. A script run twice in a document would show as 2.
constexpr std::string_view runs_expected = R"([1,["/framed.html",1,"object"],["/framed.html",1,"object"]])";

// The script adds to a counter on the document and not on the window, because a frame's window can
// outlive its empty first document and would carry the count over.
Task<std::string> frames_seen(EventLoop& loop, Webview& webview) {
  const auto opened = co_await webview.open_window(
      {.label = "frames",
       .title = "frames",
       .url = Url::parse("http://quorvane.localhost/frames.html").value(),
       .inner_size = {400, 300},
       .scripts = {{.text = "document.runs = (document.runs ?? 0) + 1;", .frames = Frames::all}}});
  if (!opened) co_return "open failed: " + opened.error();
  // Asked repeatedly, since the frames may still be loading when the window is opened.
  co_return co_await answer_when(loop, **opened, std::string(runs_seen), std::string(runs_expected));
}

TEST_F(RealBrowser, RunsTheScriptsOnceInEveryDocumentAlsoWhereAFrameTookOverItsEmptyDocumentsWindow) {
  auto started = run(*loop, start_browser(*loop, system_process_starter(*loop), options, services()));
  ASSERT_TRUE(started) << started.error();
  const std::unique_ptr<Webview> webview = std::move(*started);
  EXPECT_EQ(run(*loop, frames_seen(*loop, *webview)), runs_expected);
  bool exited = false;
  webview->on_exited.add([&exited] { exited = true; });
  webview->shut_down();
  // Lets the browser end before the fixture takes its profile folder away.
  run(*loop, [](EventLoop& owner, bool& done) -> Task<bool> {
    for (int wait = 0; wait < 100 && !done; ++wait) co_await sleep_for(owner, 100ms);
    co_return done;
  }(*loop, exited));
  EXPECT_TRUE(exited);
}

TEST_F(RealBrowser, SaysWhenNoBrowserIsThere) {
  // A path in the test's own new folder, where nothing was written under that name. The error must
  // give the path, so that the operator sees where the browser was looked for.
  options.executable = folder.path / "absent";
  const auto started = run(*loop, start_browser(*loop, system_process_starter(*loop), options, services()));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No browser was found at " + options.executable.string() + ".");
}

}  // namespace
}  // namespace quorvane
