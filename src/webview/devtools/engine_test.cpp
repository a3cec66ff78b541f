// The layer against a browser that the test plays message by message.
#include <gtest/gtest.h>

#include <set>

#include "base/testing/fake_event_loop.h"
#include "base/text.h"
#include "webview/browser.h"
#include "webview/devtools/connection.h"
#include "webview/testing/played_process.h"

namespace quorvane {
namespace {

// Answers what the layer asks as a browser would, and lets the test speak for the browser in between.
class PlayedBrowser : public testing::Test {
 protected:
  // The services are filled in before any browser starts, and a test that needs others replaces
  // them before it calls start(). The two grants differ on purpose: ping names no remote origin,
  // so a vendor's page is refused it, while publish is open to every https origin.
  PlayedBrowser() {
    services.assets = std::make_shared<OnePage>();
    services.grants = {{.command = "ping", .window_label = "main"},
                       {.command = "publish", .window_label = "main", .remote_pattern = "https://*"}};
    // Reached only by calls that passed the grants, so the list of callers also shows which calls
    // were refused. Returning true says that the call was taken; with false the engine would
    // answer it with not_found.
    services.on_command = [this](CommandCall& call) {
      callers.push_back(call.caller());
      // The channel is opened while the call is being handled and kept in the fixture, so that a
      // test can send through it long after the answer.
      if (call.name() == "publish") channel = call.channel("onEvent");
      call.reply(Json("pong"));
      return true;
    };
  }

  // The played process shares written and killed with the fixture: what the layer writes to its
  // browser lands in written, and ending the process shows in killed. Each start replaces the
  // event callbacks, so the fixture speaks for the browser started last.
  ProcessStarter starter() {
    return [this](const ProcessOptions& options, ProcessEvents events) -> IoResult<std::unique_ptr<PipedProcess>> {
      started_with = options;
      browser = std::move(events);
      return std::make_unique<PlayedProcess>(written, killed);
    };
  }

  void say(std::string_view bytes) { browser.on_output(bytes); }
  // An empty session makes an event of the browser itself, which carries no sessionId. The zero
  // byte ends the message, as the pipe protocol of the browser asks; without it the layer would go
  // on waiting for the rest.
  void event(std::string_view session, std::string_view method, Json params) {
    Json message = {{"method", method}, {"params", std::move(params)}};
    if (!session.empty()) message["sessionId"] = session;
    say(to_json_text(message) + '\0');
  }

  // Every command the layer has written since the last look.
  std::vector<Json> commands() {
    std::vector<Json> taken;
    // Taking the text out first means that the next look starts empty, so a command is returned by
    // one call only.
    const std::string unread = std::exchange(written, {});
    for (const std::string_view text : split(unread, '\0')) {
      if (!text.empty()) taken.push_back(parse_json_strict(text, 64).value());
    }
    // Whatever is looked at also goes to sent, which grows until a test clears it. Tests that
    // check a whole course of events read sent, those that check one step read the returned list.
    sent.insert(sent.end(), taken.begin(), taken.end());
    return taken;
  }

  // Answers every command as a willing browser does, until the layer asks nothing more.
  void answer_everything() {
    // The loop runs before each look, because an answer can wake a task that writes the next
    // command. A silent command is taken out of written without an answer, so a browser that keeps
    // quiet still lets this end.
    for (loop.run_until_idle(); !written.empty(); loop.run_until_idle()) {
      for (const Json& command : commands()) {
        const std::string method = command["method"].get<std::string>();
        if (silent.contains(method)) continue;
        Json result = Json::object();
        if (method == "Page.getLayoutMetrics") {
          // Together with the bounds below, 800 by 640, this viewport leaves 40 pixels of height
          // and no width for the window's frame.
          result = {{"cssLayoutViewport", {{"clientWidth", 800}, {"clientHeight", 600}}}};
        }
        if (method == "Browser.getVersion") result = {{"product", "Chrome/156.0.1.2"}, {"userAgent", "HeadlessChrome"}};
        if (method == "Browser.getWindowForTarget") {
          result = {{"windowId", 7}, {"bounds", bounds}};
        }
        if (method == "Target.createTarget") {
          // Targets are numbered in the order they are asked for: the first window of a fresh
          // fixture is target T1 with session ST1, and the tests write these names out. The
          // attachment is told before the reply, so the session is already known when the layer
          // learns the target's id.
          const std::string target = "T" + std::to_string(++targets);
          event("", "Target.attachedToTarget",
                {{"sessionId", "S" + target},
                 {"targetInfo", {{"targetId", target}, {"type", "page"}, {"url", command["params"]["url"]}}},
                 {"waitingForDebugger", true}});
          result = {{"targetId", target}};
        }
        Json reply = {{"id", command["id"]}, {"result", result}};
        // A reply must name the session of its command, and a command to the browser itself has
        // none to name.
        if (command.contains("sessionId")) reply["sessionId"] = command["sessionId"];
        say(to_json_text(reply) + '\0');
      }
    }
  }

  // Brings the layer up to a usable webview. The first value() is what the task returned and the
  // second the webview in that result, so this works only while the browser answers everything
  // that a start needs: put methods into silent afterwards.
  std::unique_ptr<Webview> start() {
    const auto started = loop.start(start_browser(loop, starter(), {.executable = "/browser"}, services));
    answer_everything();
    return std::move(started->value().value());
  }

  // As with start(), the task must have ended by the time its value is read, which the answers in
  // between see to.
  std::shared_ptr<Window> open(Webview& webview, WindowOptions options) {
    const auto opened = loop.start(webview.open_window(std::move(options)));
    answer_everything();
    return opened->value().value();
  }

  // Tells of a document's main script context. The frame decides the caller's rank: in a page's
  // session, a frame equal to the target's id, such as T1 in ST1, is the top frame, and any other
  // is a frame within it.
  void context(std::string_view session, int id, std::string_view origin, std::string_view frame) {
    event(session, "Runtime.executionContextCreated",
          {{"context",
            {{"id", id},
             {"origin", origin},
             {"auxData", {{"isDefault", true}, {"type", "default"}, {"frameId", frame}}}}}});
  }

  // The payload travels as text inside the event, as a page would hand it over. The name must be
  // the binding's own, since the engine drops calls under any other.
  void call(std::string_view session, int context_id, Json payload) {
    event(session, "Runtime.bindingCalled",
          {{"name", "__quorvaneInvoke"}, {"payload", to_json_text(payload)}, {"executionContextId", context_id}});
  }

  // What the pages were handed through their interface: session, context and message.
  std::vector<std::tuple<std::string, int, Json>> delivered() {
    // Looks through commands(), so it also takes out every other waiting command. Tests call it
    // once without using the result to drop what came before the part they check.
    std::vector<std::tuple<std::string, int, Json>> messages;
    for (const Json& command : commands()) {
      const std::string expression = command["params"].value("expression", "");
      constexpr std::string_view receiver = "globalThis.__quorvaneHostReceive(";
      if (!expression.starts_with(receiver)) continue;
      const std::string_view inner = std::string_view(expression).substr(receiver.size());
      // What follows the receiver still ends in the closing parenthesis of the call; cutting that
      // one character leaves the bare JSON message.
      messages.emplace_back(command["sessionId"].get<std::string>(), command["params"]["contextId"].get<int>(),
                            parse_json_strict(inner.substr(0, inner.size() - 1), 64).value());
    }
    return messages;
  }

  FakeEventLoop loop;
  WebviewServices services;
  // The callbacks that the layer handed over with its last start; through them the test plays
  // output and exit.
  ProcessEvents browser;
  ProcessOptions started_with;
  std::string written;
  bool killed = false;
  int targets = 0;
  // Every command seen by commands(), in order, over the whole test unless it is cleared.
  std::vector<Json> sent;
  // Commands that the browser leaves unanswered, as a page that hangs does.
  std::set<std::string> silent;
  // The browser's answer about the window's place and state. Tests change it to play a user who
  // resizes, minimizes or maximizes the window.
  Json bounds = {{"left", 0}, {"top", 0}, {"width", 800}, {"height", 640}, {"windowState", "normal"}};
  std::vector<Caller> callers;
  std::shared_ptr<Channel> channel;
};

TEST_F(PlayedBrowser, ReadsMessagesSplitAnywhereAndStartsAsItShould) {
  const auto started = loop.start(start_browser(loop, starter(), {.executable = "/browser"}, services));
  // Taking the commands here keeps the version question away from answer_everything(), so the test
  // can answer it by hand. Only one command may have been written: nothing else is asked before
  // the version is known.
  const std::vector<Json> asked = commands();
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0]["method"], "Browser.getVersion");
  const std::string reply = to_json_text({{"id", asked[0]["id"]}, {"result", {{"product", "Chrome/156.0.1.2"}}}});
  // Half a reply, then its end together with an event nobody asked for.
  say(reply.substr(0, 9));
  // One read may end in the middle of a message and the next may hold more than one, so the layer
  // has to cut at the zero bytes and not at the reads. The unknown event must pass without harm.
  say(reply.substr(9) + '\0' + to_json_text({{"method", "Target.targetCreated"}, {"params", Json::object()}}) + '\0');
  answer_everything();
  ASSERT_TRUE(*started && **started);
  // The version is what follows the slash in the product text.
  EXPECT_EQ(started->value().value()->browser_version(), "156.0.1.2");

  const auto& arguments = started_with.arguments;
  EXPECT_EQ(started_with.pipes, ProcessPipes::browser_pipe);
  EXPECT_TRUE(std::ranges::find(arguments, "--remote-debugging-pipe") != arguments.end());
  for (const std::string& argument : arguments) {
    EXPECT_FALSE(argument.starts_with("--headless") || argument.starts_with("--remote-debugging-port")) << argument;
    // The browser keeps only the last list of each kind, so one of the layer's own would undo the wrapper's: the
    // loopback hosts that the pages frame were blocked that way.
    EXPECT_FALSE(argument.starts_with("--disable-features") || argument.starts_with("--enable-features")) << argument;
  }
}

// The browser opens an empty page as it starts; the first window takes it, set up before its own address is asked for.
// Only that one page is taken, and only before any window was asked for: a page like it later is held and closed.
TEST_F(PlayedBrowser, GivesTheFirstWindowThePageThatTheBrowserOpenedAsItStarted) {
  struct Case {
    std::string name;
    // What attaches before the first window is asked for, and whether that window takes it.
    std::string startup_url;
    // The startup page attaches and goes again before the first window asks for one, so there is
    // nothing left to take.
    bool gone_before = false;
    bool taken = false;
  };
  const std::vector<Case> cases = {
      {.name = "the empty page", .startup_url = "data:text/html,", .taken = true},
      {.name = "another page", .startup_url = "https://elsewhere.test/"},
      {.name = "the empty page, closed first", .startup_url = "data:text/html,", .gone_before = true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // The cases share one fixture: without the reset, commands of the case before would be counted
    // again, and the created target would not be T1.
    sent.clear();
    targets = 0;
    const auto started = loop.start(start_browser(loop, starter(), {.executable = "/browser"}, services));
    EXPECT_TRUE(std::ranges::find(started_with.arguments, "--app=data:text/html,") != started_with.arguments.end());
    EXPECT_TRUE(std::ranges::find(started_with.arguments, "--no-startup-window") == started_with.arguments.end());
    // Told while the start still waits for the browser's first answer, so the page is there before
    // any window can be asked for.
    event("", "Target.attachedToTarget",
          {{"sessionId", "SS"},
           {"targetInfo", {{"targetId", "TS"}, {"type", "page"}, {"url", each.startup_url}}},
           {"waitingForDebugger", false}});
    if (each.gone_before) event("", "Target.detachedFromTarget", {{"sessionId", "SS"}});
    answer_everything();
    const std::unique_ptr<Webview> webview = std::move(started->value().value());
    const std::shared_ptr<Window> window =
        open(*webview, {.label = "main", .url = Url::parse("http://quorvane.localhost/index.html").value()});
    // A page like it that comes after the first window was asked for is a stranger.
    event("", "Target.attachedToTarget",
          {{"sessionId", "SL"}, {"targetInfo", {{"targetId", "TL"}, {"type", "page"}, {"url", "data:text/html,"}}}});
    answer_everything();

    std::vector<std::string> seen;
    // A session may be given more than one script before its first document; only the first counts
    // as its setting up, so the list does not depend on how many there are.
    std::set<std::string> set_up;
    for (const Json& command : sent) {
      const std::string method = command["method"].get<std::string>();
      const std::string session = command.value("sessionId", "");
      if (method == "Target.createTarget") seen.push_back("created");
      if (method == "Target.closeTarget") seen.push_back("closed " + command["params"]["targetId"].get<std::string>());
      if (method == "Page.addScriptToEvaluateOnNewDocument" && set_up.insert(session).second) {
        seen.push_back("set up " + session);
      }
      if (method == "Page.navigate")
        seen.push_back("navigated " + session + " " + command["params"]["url"].get<std::string>());
    }
    // The window lives in the session of the startup page if it took that one, and otherwise in
    // the first that the played browser creates.
    const std::string page = each.taken ? "SS" : "ST1";
    std::vector<std::string> expected;
    if (!each.taken) expected.push_back("created");
    // A startup page that does not fit is closed before a new one is created, so its entry goes to
    // the front. For the second case the whole list reads: closed TS, created, set up ST1,
    // navigated ST1, closed TL. A page that has already gone is not closed again.
    if (!each.taken && !each.gone_before) expected.insert(expected.begin(), "closed TS");
    expected.push_back("set up " + page);
    expected.push_back("navigated " + page + " http://quorvane.localhost/index.html");
    expected.push_back("closed TL");
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(window->is_open());
  }
}

TEST_F(PlayedBrowser, EndsTheSessionOnAMalformedOrOversizedMessage) {
  // The first text holds a zero byte, so its length of 7 is given; without it the string would
  // stop before that byte and the message would never end. The second is valid JSON but no object.
  // The third is one byte over the limit and has no zero byte at all, so the layer must give up
  // without seeing an end.
  const std::string cases[] = {std::string("{\"id\":\0", 7), "[1,2]" + std::string(1, '\0'),
                               std::string(devtools::max_message_bytes + 1, ' ')};
  for (const std::string& bad : cases) {
    // Left true by the case before, it would let the next one pass without a kill.
    killed = false;
    const std::unique_ptr<Webview> webview = start();
    bool exited = false;
    webview->on_exited.add([&exited] { exited = true; });
    const std::shared_ptr<Window> window =
        open(*webview, {.label = "main", .url = Url::parse("https://a.test/").value()});
    std::vector<ProcessFailure> failures;
    window->on_process_failed.add([&failures](ProcessFailure failure) { failures.push_back(failure); });
    say(bad);
    EXPECT_TRUE(killed);
    // Killing only asks for the end. The played process does not report its exit by itself, so the
    // test tells of it, as for a process ended by signal 9, and only then are the listeners
    // checked.
    browser.on_exit(signal_exit_base + 9);
    loop.run_until_idle();
    EXPECT_TRUE(exited);
    EXPECT_FALSE(window->is_open());
    // The window hears of the failure exactly once, although the bad message and the exit both
    // belong to it.
    EXPECT_EQ(failures, std::vector{ProcessFailure::browser_exited});
  }
}

// Three documents send the same forged payload. Two of them share context number 1 in different
// sessions, so a lookup by number alone would take the vendor's frame for the program's own page.
TEST_F(PlayedBrowser, TakesTheCallerFromTheCallingDocumentNeverFromThePayload) {
  const std::unique_ptr<Webview> webview = start();
  const std::shared_ptr<Window> window =
      open(*webview, {.label = "main", .url = Url::parse("http://quorvane.localhost/").value()});
  context("ST1", 1, "http://quorvane.localhost", "T1");
  context("ST1", 2, "https://vendor.test", "F2");
  // A frame in a process of its own, whose context number is the same as the top frame's.
  event("ST1", "Target.attachedToTarget",
        {{"sessionId", "SF3"}, {"targetInfo", {{"targetId", "F3"}, {"type", "iframe"}}}, {"waitingForDebugger", true}});
  answer_everything();
  context("SF3", 1, "https://vendor.test", "F3");
  delivered();

  // Of these members the engine reads only call, command and args. The claims about origin, window
  // and frame copy the top page's true values, so a layer that believed them would let all three
  // calls through.
  const Json forged = {{"call", 1},
                       {"command", "ping"},
                       {"args", {{"origin", "http://quorvane.localhost"}}},
                       {"origin", "http://quorvane.localhost"},
                       {"window", "main"},
                       {"frame", "T1"}};
  call("ST1", 1, forged);
  call("ST1", 2, forged);
  call("SF3", 1, forged);
  // The same frame that was refused ping may publish, since that grant has a pattern for remote
  // origins that fits its own.
  call("SF3", 1, {{"call", 2}, {"command", "publish"}, {"args", Json::object()}});
  // From a context that the browser never described, or with a payload that is not a call: no answer at all.
  call("ST1", 9, forged);
  // A payload that does not parse has no call number, so there is nothing that an answer could
  // refer to.
  event("ST1", "Runtime.bindingCalled", {{"name", "__quorvaneInvoke"}, {"payload", "{"}, {"executionContextId", 1}});
  loop.run_until_idle();

  const auto answer = [](bool ok, int number, std::string_view value) {
    return ok ? Json{{"call", number}, {"ok", true}, {"value", value}}
              : Json{{"call", number}, {"ok", false}, {"error", value}};
  };
  // Six calls give four answers, in the order of the calls, each sent to the session and context
  // that made the call. The two refusals differ only in where they go.
  EXPECT_EQ(delivered(), (std::vector<std::tuple<std::string, int, Json>>{
                             {"ST1", 1, answer(true, 1, "pong")},
                             {"ST1", 2, answer(false, 1, command_error::not_allowed)},
                             {"SF3", 1, answer(false, 1, command_error::not_allowed)},
                             {"SF3", 1, answer(true, 2, "pong")},
                         }));
  // Refused calls never reach the program's handler: of the four answered calls, only the first
  // and the last are seen here.
  ASSERT_EQ(callers.size(), 2U);
  EXPECT_EQ(callers[0].origin, "http://quorvane.localhost");
  EXPECT_TRUE(callers[0].top_frame);
  EXPECT_EQ(callers[1].origin, "https://vendor.test");
  EXPECT_FALSE(callers[1].top_frame);
}

TEST_F(PlayedBrowser, AnAnswerWrittenAsTextReachesThePageWithItsMembersInTheirOrder) {
  // Replaced before the start, because the services are handed over there. The answer is given as
  // text, with its members in an order that is not alphabetical.
  services.on_command = [](CommandCall& call) {
    call.reply_text(std::string(R"({"state":"connected","reason":null,"width":2})"));
    return true;
  };
  const std::unique_ptr<Webview> webview = start();
  const std::shared_ptr<Window> window =
      open(*webview, {.label = "main", .url = Url::parse("http://quorvane.localhost/").value()});
  context("ST1", 1, "http://quorvane.localhost", "T1");
  answer_everything();
  commands();
  call("ST1", 1, {{"call", 4}, {"command", "ping"}, {"args", Json::object()}});
  loop.run_until_idle();
  const std::vector<Json> made = commands();
  ASSERT_EQ(made.size(), 1U);
  // Compared as text, since two JSON values are equal whatever the order of their members. Had the
  // answer gone through a Json object, reason would come before state.
  EXPECT_EQ(
      made[0]["params"]["expression"],
      R"(globalThis.__quorvaneHostReceive({"call":4,"ok":true,"value":{"state":"connected","reason":null,"width":2}}))");
}

TEST_F(PlayedBrowser, ChannelsReachTheirDocumentInOrderUntilItGoes) {
  const std::unique_ptr<Webview> webview = start();
  open(*webview, {.label = "main", .url = Url::parse("https://vendor.test/").value()});
  context("ST1", 5, "https://vendor.test", "T1");
  // An argument that is an object with this one member stands for a channel. The engine finds
  // number 3 under the key onEvent, and each message to the page then carries that number.
  call("ST1", 5, {{"call", 1}, {"command", "publish"}, {"args", {{"onEvent", {{"__quorvaneChannel", 3}}}}}});
  loop.run_until_idle();
  ASSERT_TRUE(channel);
  // Drops the answer to the publish call, so that the next look holds channel messages only.
  delivered();
  EXPECT_TRUE(channel->send(Json("a")));
  EXPECT_TRUE(channel->send(Json("b")));
  const Json expected[] = {{{"channel", 3}, {"message", "a"}}, {{"channel", 3}, {"message", "b"}}};
  EXPECT_EQ(delivered(),
            (std::vector<std::tuple<std::string, int, Json>>{{"ST1", 5, expected[0]}, {"ST1", 5, expected[1]}}));

  // A document that leaves 1,024 messages untaken gets no more, yet it still lives.
  for (int more = 2; more < 1024; ++more) EXPECT_TRUE(channel->send(Json(more)));
  // The messages a and b and the 1,022 of the loop make 1,024. Looking at the commands does not
  // answer them, so none of them counts as delivered and the next one is refused. From then on the
  // channel takes no message, even if the page catches up.
  EXPECT_FALSE(channel->send(Json("over")));
  EXPECT_TRUE(channel->is_open());
  // Empties the list of the messages from the loop, so that the last check concerns only what is
  // sent after the document has gone.
  delivered();

  // The browser tells that all contexts of the session are gone, as on a navigation. Both send and
  // is_open ask whether the context still lives, so both turn false together.
  event("ST1", "Runtime.executionContextsCleared", Json::object());
  EXPECT_FALSE(channel->send(Json("c")));
  EXPECT_FALSE(channel->is_open()) << "its document has gone";
  EXPECT_TRUE(delivered().empty());
}

TEST_F(PlayedBrowser, HoldsNavigationsAndPopupsToTheWindowsPolicy) {
  const std::unique_ptr<Webview> webview = start();
  std::vector<std::string> refused;
  const std::shared_ptr<Window> window =
      open(*webview, {.label = "main",
                      .url = Url::parse("http://quorvane.localhost/index.html").value(),
                      .allow_navigation = [](const Url& url) { return url.origin() == own_origin; },
                      .on_new_window_refused = [&refused](const Url& url) { refused.push_back(url.text()); }});
  std::vector<NavigationOutcome> outcomes;
  window->on_navigation_completed.add([&outcomes](const NavigationOutcome& outcome) { outcomes.push_back(outcome); });
  commands();

  // Plays a request that the browser holds back. The frame and the type together decide whether it
  // is the window's own document, and the network id is what the window gets with a refusal.
  const auto paused = [&](std::string id, std::string url, std::string frame, std::string type) {
    event("ST1", "Fetch.requestPaused",
          {{"requestId", id},
           {"request", {{"url", url}}},
           {"frameId", frame},
           {"resourceType", type},
           {"networkId", "N" + id}});
  };
  paused("1", "https://elsewhere.test/", "T1", "Document");
  // The same address as before, but in a frame within the page: the window's policy is asked for
  // its top document only, so this request goes on to the network.
  paused("2", "https://elsewhere.test/", "F2", "Document");
  paused("3", "http://quorvane.localhost/index.html", "T1", "Document");
  paused("4", "http://quorvane.localhost/missing.png", "T1", "Image");
  // A popup is held, may not fetch anything, and is closed; the window hears where the page wanted it.
  event("ST1", "Page.windowOpen", {{"url", "https://popup.test/ad"}});
  // The opener ties the popup to the window, while its address is still empty. The address that
  // the window hears therefore has to come from the windowOpen event before it.
  event("", "Target.attachedToTarget",
        {{"sessionId", "SP"}, {"targetInfo", {{"targetId", "P"}, {"type", "page"}, {"openerId", "T1"}, {"url", ""}}}});
  answer_everything();

  std::vector<std::string> answers;
  for (const Json& command : sent) {
    const std::string method = command["method"].get<std::string>();
    const Json& params = command["params"];
    if (method == "Fetch.failRequest") answers.push_back(params["requestId"].get<std::string>() + " refused");
    if (method == "Fetch.continueRequest") answers.push_back(params["requestId"].get<std::string>() + " continued");
    if (method == "Fetch.fulfillRequest") {
      answers.push_back(params["requestId"].get<std::string>() + " " +
                        std::to_string(params["responseCode"].get<int>()) + " " + params["body"].get<std::string>() +
                        " " + to_json_text(params["responseHeaders"]));
    }
    // Holding the requests of the popup's session keeps it from fetching anything until it is
    // closed, so this entry must come before the closing.
    if (method == "Fetch.enable" && command["sessionId"] == "SP") answers.push_back("popup held");
    if (method == "Target.closeTarget") answers.push_back("closed " + params["targetId"].get<std::string>());
  }
  // The two spaces after 404 stand around an empty body. A missing file of the own origin is
  // answered here and not passed on, as no server stands behind that origin.
  EXPECT_EQ(
      answers,
      (std::vector<std::string>{
          "1 refused", "2 continued",
          R"(3 200 PHA+ [{"name":"Content-Type","value":"text/html"},{"name":"Content-Security-Policy","value":"x"}])",
          R"(4 404  [{"name":"Content-Type","value":"text/plain"}])", "popup held", "closed P"}));
  // Only the refused top document ends in an outcome. The frame's request, the served files and
  // the popup add none.
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0].error, NavigationError::cancelled);
  EXPECT_EQ(refused, std::vector<std::string>{"https://popup.test/ad"});
}

// The files that the window's page names are decoded while the window starts, and each is given once from there.
TEST_F(PlayedBrowser, AnswersTheFilesThatThePageNamesFromWhatWasMadeReadyWhileTheWindowStarted) {
  // Counts each lookup, also those that find nothing, so comparing the whole map shows which names
  // were never asked for. The count is mutable because find is const.
  class NamingPage final : public AssetSource {
   public:
    std::optional<Asset> find(std::string_view path) const override {
      ++found[std::string(path)];
      if (path == "/app/index.html") {
        // Five names, of which two are made ready: ./a.js as /app/a.js, and /b.css. The other
        // three are passed over: c.css has a full address, d.html is a page, and e.js has a query.
        return Asset{.content_type = "text/html",
                     .body = R"(<script src="./a.js"></script><link href="/b.css"><link href="https://x.test/c.css">)"
                             R"(<a href="./d.html"></a><script src="./e.js?v=1"></script>)"};
      }
      if (path == "/app/a.js" || path == "/b.css") {
        return Asset{.content_type = "text/javascript", .body = "abc", .headers = {{"X-Kind", "kept"}}};
      }
      return std::nullopt;
    }
    mutable std::map<std::string, int> found;
  };
  const auto assets = std::make_shared<NamingPage>();
  services.assets = assets;
  const std::unique_ptr<Webview> webview = start();
  (void)open(*webview, {.label = "main", .url = Url::parse("http://quorvane.localhost/app/index.html").value()});
  // No request has been played yet, so these lookups all come from making files ready: the page
  // itself once, to read its names, and each fitting file once.
  EXPECT_EQ(assets->found, (std::map<std::string, int>{{"/app/a.js", 1}, {"/app/index.html", 1}, {"/b.css", 1}}));
  commands();

  const auto request = [&](std::string id, std::string url) {
    event("ST1", "Fetch.requestPaused",
          {{"requestId", id}, {"request", {{"url", url}}}, {"frameId", "T1"}, {"resourceType", "Script"}});
    // Each request is answered before the next one is played, so the first has already used up the
    // prepared file when the second comes.
    answer_everything();
  };
  request("1", "http://quorvane.localhost/app/a.js");
  request("2", "http://quorvane.localhost/app/a.js");
  EXPECT_EQ(assets->found["/app/a.js"], 2) << "made ready once, then found again for the second request";
  std::vector<std::string> answers;
  for (const Json& command : sent) {
    if (command["method"] != "Fetch.fulfillRequest") continue;
    answers.push_back(to_json_text(command["params"]));
  }
  // The members stand in alphabetical order, as the JSON text has them. The body is in base64, and
  // the extra header has to arrive by both ways.
  const auto answer = [](std::string_view id) {
    return R"({"body":"YWJj","requestId":")" + std::string(id) +
           R"(","responseCode":200,"responseHeaders":[{"name":"Content-Type","value":"text/javascript"},)"
           R"({"name":"X-Kind","value":"kept"}]})";
  };
  // The prepared answer and the one found afresh must be the same to the byte, so a page cannot
  // tell which one it got.
  EXPECT_EQ(answers, (std::vector<std::string>{answer("1"), answer("2")}));

  // What no request took is dropped after a while.
  loop.advance(10s);
  // Ten seconds is the whole time that prepared files are kept. This one was named by the page but
  // not requested until now, so it has to be looked up a second time.
  request("3", "http://quorvane.localhost/b.css");
  EXPECT_EQ(assets->found["/b.css"], 2);
}

TEST_F(PlayedBrowser, TakesAStatusThatNoIntHoldsAsNone) {
  const std::unique_ptr<Webview> webview = start();
  const std::shared_ptr<Window> window =
      open(*webview, {.label = "main", .url = Url::parse("http://quorvane.localhost/").value()});
  std::vector<NavigationOutcome> outcomes;
  window->on_navigation_completed.add([&outcomes](const NavigationOutcome& outcome) { outcomes.push_back(outcome); });
  // The first lies above what a 32-bit int holds and the second below it; converting such a double
  // to int is undefined in C++, so the range has to be checked before. The third is in range and
  // loses its fraction, giving 404.
  for (const Json& status : {Json(1e10), Json(-3e9), Json(404.9)}) {
    event("ST1", "Network.responseReceived",
          {{"type", "Document"}, {"frameId", "T1"}, {"response", {{"status", status}}}});
    // The load event ends the navigation, and its outcome carries the status that came just
    // before; three rounds give three outcomes.
    event("ST1", "Page.loadEventFired", Json::object());
  }
  ASSERT_EQ(outcomes.size(), 3U);
  EXPECT_EQ(outcomes[0].http_status, 0);
  // A status that does not fit counts as unknown, not as a failure: it is given as 0 and without
  // an error, whereas 404 brings one.
  EXPECT_EQ(outcomes[0].error, std::nullopt);
  EXPECT_EQ(outcomes[1].http_status, 0);
  EXPECT_EQ(outcomes[2].http_status, 404);
  EXPECT_EQ(outcomes[2].error, NavigationError::unknown);
}

TEST_F(PlayedBrowser, RefusesAtOnceAScriptThatAHungPageCannotTakeAnyMore) {
  const std::unique_ptr<Webview> webview = start();
  const std::shared_ptr<Window> window =
      open(*webview, {.label = "live-vendor", .url = Url::parse("https://vendor.test/").value()});
  // Set only after the window is open. From here on each evaluation stays in flight, as on a page
  // that hangs.
  silent = {"Runtime.evaluate"};
  int answered = 0;
  for (std::size_t i = 0; i < devtools::max_waiting_per_session; ++i) {
    ASSERT_TRUE(window->try_evaluate("1", [&](EvalResult) { ++answered; })) << i;
  }
  // The browser takes all the waiting commands but answers none. The limit therefore counts
  // commands without an answer, not commands still to be written.
  answer_everything();
  std::optional<EvalResult> late;
  EXPECT_EQ(window->try_evaluate("2", [&](EvalResult result) { late = std::move(result); }),
            fail(std::string("too many commands in flight")));
  // This form returns nothing, so its caller can learn of the refusal only through the callback,
  // which needs another turn of the loop.
  window->evaluate("3", [&](EvalResult result) { late = std::move(result); });
  answer_everything();
  ASSERT_TRUE(late.has_value()) << "the plain evaluation hears of it later";
  EXPECT_EQ(*late, EvalResult(fail(EvalError::callback)));
  // The evaluations that filled the session are still waiting; the refusal of later ones must not
  // end them.
  EXPECT_EQ(answered, 0);

  window->close();
  answer_everything();
  // The played browser confirms a close but does not detach the target by itself. The test tells
  // of that, and then the window counts as closed.
  event("", "Target.detachedFromTarget", {{"sessionId", "ST1"}, {"targetId", "T1"}});
  answer_everything();
  EXPECT_FALSE(window->is_open());
  // A closed window gives a reason of its own, so a caller can tell it from a page that is merely
  // too busy.
  EXPECT_EQ(window->try_evaluate("4", {}), fail(std::string("The window is closed.")));
}

TEST_F(PlayedBrowser, AClosePutsWhatWasSentBeforeItOnThePageFirst) {
  const std::unique_ptr<Webview> webview = start();
  const auto methods = [](const std::vector<Json>& written) {
    std::vector<std::string> names;
    for (const Json& command : written) names.push_back(command["method"].get<std::string>());
    return names;
  };
  for (const bool hangs : {false, true}) {
    SCOPED_TRACE(hangs ? "a page that hangs" : "a page that answers");
    const std::shared_ptr<Window> window =
        open(*webview, {.label = hangs ? "second" : "main", .url = Url::parse("http://quorvane.localhost/").value()});
    int requested = 0;
    // The listener sends a script while the close is under way, as a program does that tells its
    // page goodbye. The script must reach the page before the page is closed.
    window->on_close_requested.add([&] {
      ++requested;
      window->evaluate("told()");
    });
    silent = {"Runtime.evaluate"};
    window->close();
    loop.run_until_idle();
    // The listener's script, then a command that the page answers only once it has run it, and no close yet.
    const std::vector<Json> first = commands();
    EXPECT_EQ(methods(first), (std::vector<std::string>{"Runtime.evaluate", "Runtime.evaluate"}));
    EXPECT_EQ(first.at(0)["params"]["expression"], "told()");
    // A page that answers lets the close go on with its reply to the second command. For one that
    // hangs, the close waits half a second: nothing is written after 499 ms, and the next
    // millisecond brings it.
    if (!hangs) {
      say(to_json_text(
              Json{{"id", first.at(1)["id"]}, {"result", Json::object()}, {"sessionId", first.at(1)["sessionId"]}}) +
          '\0');
    } else {
      loop.advance(499ms);
      EXPECT_TRUE(commands().empty());
      loop.advance(1ms);
    }
    loop.run_until_idle();
    EXPECT_EQ(methods(commands()), std::vector<std::string>{"Target.closeTarget"});
    // The second close neither asks the listener nor waits for the page again, so requested stays
    // at 1.
    window->close();
    loop.run_until_idle();
    EXPECT_EQ(methods(commands()), std::vector<std::string>{"Target.closeTarget"}) << "a second close goes at once";
    EXPECT_EQ(requested, 1);
    // The next window is opened with the same browser, which has to answer scripts again for that.
    silent.clear();
  }
}

TEST_F(PlayedBrowser, TellsTheGeometryWhileThePageHangsAndKeepsTheMinimumSize) {
  const std::unique_ptr<Webview> webview = start();
  const std::shared_ptr<Window> window = open(*webview, {.label = "main",
                                                         .url = Url::parse("http://quorvane.localhost/").value(),
                                                         .inner_size = {800, 600},
                                                         .minimum_inner_size = Size{800, 600}});
  // This first measurement, taken while the page answers, lets the layer learn the frame: 640 high
  // outside and 600 inside make 40.
  const auto measured = loop.start(window->geometry());
  answer_everything();
  ASSERT_TRUE(*measured && **measured);
  EXPECT_EQ((*measured)->value().inner_size, (Size{800, 600}));

  // The page stops answering, and the window is made smaller than it may be.
  silent = {"Page.getLayoutMetrics", "Emulation.getScreenInfos"};
  bounds["width"] = 700;
  bounds["height"] = 500;
  sent.clear();
  const Instant asked = loop.now();
  const auto late = loop.start(window->geometry());
  // Time moves by 50 ms a turn for at most two seconds, so that the layer's own time limits can
  // pass. The check below is stricter and allows less than one second.
  for (int turn = 0; turn < 40 && !*late; ++turn) {
    answer_everything();
    loop.advance(50ms);
  }
  ASSERT_TRUE(*late && **late);
  EXPECT_LT(loop.since(asked), 1s);
  EXPECT_EQ((*late)->value().outer_size, (Size{700, 500}));
  // The page gave no viewport, so the inner size is worked out from the outer one and the frame
  // known from before: 500 less 40 is 460, and the width has nothing to take off.
  EXPECT_EQ((*late)->value().inner_size, (Size{700, 460}));

  // Three more seconds, in which the layer may measure again and act on the size it found.
  for (int turn = 0; turn < 60; ++turn) {
    answer_everything();
    loop.advance(50ms);
  }
  const auto count = [&](std::string_view method) {
    return std::ranges::count_if(sent, [&](const Json& command) { return command["method"] == method; });
  };
  // Each hung question is asked once, however often the window is measured.
  EXPECT_EQ(count("Page.getLayoutMetrics"), 1);
  const auto resized = std::ranges::find(sent, "Browser.setContentsSize",
                                         [](const Json& command) { return command["method"].get<std::string>(); });
  ASSERT_NE(resized, sent.end());
  // Both 700 and 460 are below the minimum, so the layer asks for the contents to be 800 by 600.
  // The size is that of the page and not of the window with its frame.
  EXPECT_EQ((*resized)["params"], (Json{{"windowId", 7}, {"width", 800}, {"height", 600}}));
}

TEST_F(PlayedBrowser, BringsAWindowForwardWithoutTouchingAMaximizedOne) {
  const std::unique_ptr<Webview> webview = start();
  const std::shared_ptr<Window> window =
      open(*webview, {.label = "live-vendor", .url = Url::parse("https://site.test/").value()});
  const auto made = [&](std::string_view method) {
    return std::ranges::count_if(sent, [&](const Json& command) { return command["method"] == method; });
  };
  // Runs a request to its end with a browser that answers. The value is read straight away, so
  // this does not fit a request that needs time to pass.
  const auto ask = [&](Task<Result<>> request) {
    const auto asked = loop.start(std::move(request));
    answer_everything();
    return asked->value();
  };
  sent.clear();
  // Setting the state to normal here would shrink a maximized window, so the layer must look at
  // the state before it restores one.
  bounds["windowState"] = "maximized";
  EXPECT_TRUE(ask(window->unminimize()));
  EXPECT_TRUE(ask(window->show()));
  EXPECT_TRUE(ask(window->take_focus()));
  EXPECT_EQ(made("Browser.setWindowBounds"), 0) << "a maximized window keeps its state";
  // Of the three requests only taking the focus activates the target, and it does so once.
  EXPECT_EQ(made("Target.activateTarget"), 1);

  bounds["windowState"] = "minimized";
  EXPECT_TRUE(ask(window->unminimize()));
  const auto restored = std::ranges::find(sent, "Browser.setWindowBounds",
                                          [](const Json& command) { return command["method"].get<std::string>(); });
  ASSERT_NE(restored, sent.end());
  // Only the state is sent, without a place or size, so the window returns to where it was before
  // it was minimized.
  EXPECT_EQ((*restored)["params"], (Json{{"windowId", 7}, {"bounds", {{"windowState", "normal"}}}}));

  // A browser that does not answer refuses the request, within its limit.
  silent = {"Target.activateTarget"};
  const auto focus = loop.start(window->take_focus());
  // The request ends by its own time limit, so the clock has to move for it; two seconds are the
  // most that the test gives it.
  for (int turn = 0; turn < 40 && !*focus; ++turn) {
    answer_everything();
    loop.advance(50ms);
  }
  // Ended and refused are two checks: the task must not hang with the browser, and its result must
  // not claim a focus that was never confirmed.
  ASSERT_TRUE(*focus);
  EXPECT_FALSE(focus->value());
}

}  // namespace
}  // namespace quorvane
