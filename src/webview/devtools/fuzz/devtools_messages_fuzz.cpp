// The layer with one window open on a browser that then writes the fuzzer's bytes down the pipe: replies, events and
// page calls of any shape, split anywhere. Whatever arrives, the layer writes only well-formed commands back, and a
// broken pipe ends the browser.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/fuzz/expect.h"
#include "base/testing/fake_event_loop.h"
#include "base/text.h"
#include "webview/browser.h"
#include "webview/devtools/connection.h"
#include "webview/testing/played_process.h"

namespace quorvane {
namespace {

// Speaks for the browser: a willing one while the window opens, then the fuzzer.
struct PlayedBrowser {
  // Grants "ping" with no remote pattern and "publish" with one, and answers each command with
  // "pong". "publish" also sends on the page's channel, but only if the call brought one.
  PlayedBrowser() {
    services.assets = std::make_shared<OnePage>();
    services.grants = {{.command = "ping", .window_label = "main"},
                       {.command = "publish", .window_label = "main", .remote_pattern = "https://*"}};
    services.on_command = [](CommandCall& call) {
      if (call.name() == "publish") {
        if (const auto channel = call.channel("onEvent")) channel->send({{"type", "events"}});
      }
      call.reply(Json("pong"));
      return true;
    };
  }

  // The starter keeps `this`, so the PlayedBrowser must stay in place for as long as the starter
  // is used. It stores the layer's process events for `say`, while the process it returns works on
  // `written` and `killed`.
  ProcessStarter starter() {
    return [this](const ProcessOptions&, ProcessEvents events) -> IoResult<std::unique_ptr<PipedProcess>> {
      browser = std::move(events);
      return std::make_unique<PlayedProcess>(written, killed);
    };
  }

  void say(std::string_view bytes) {
    if (browser.on_output) browser.on_output(bytes);
  }

  // The commands written since the last look; each must be one the browser can read.
  std::vector<Json> commands() {
    std::vector<Json> taken;
    // Takes the bytes and leaves the buffer empty, so no command is checked or answered twice. The
    // pieces below are views into `unread`, which therefore has to outlive the loop.
    const std::string unread = std::exchange(written, {});
    fuzz_expect(unread.empty() || unread.ends_with('\0'), "a command without its end");
    for (const std::string_view text : split(unread, '\0')) {
      if (text.empty()) continue;
      const auto command = parse_json_strict(text, 64);
      fuzz_expect(command && command->is_object(), "a command that is not a JSON object");
      fuzz_expect(member(*command, "id").is_number_integer() && member(*command, "method").is_string() &&
                      member(*command, "params").is_object(),
                  "a command without its id, method or params");
      // A command may lack a session, as those meant for the browser itself do, but one that names
      // a session must not leave it empty.
      const Json& session = member(*command, "sessionId");
      fuzz_expect(session.is_null() || (session.is_string() && !session.get_ref<const std::string&>().empty()),
                  "a command with a malformed session");
      taken.push_back(*command);
    }
    return taken;
  }

  // Answering one command may make the layer send more, so it goes round until a run of the loop
  // writes nothing. The limit of 32 rounds ends an exchange that would never settle.
  void answer_everything() {
    for (int round = 0; round < 32; ++round) {
      loop.run_until_idle();
      if (written.empty()) return;
      for (const Json& command : commands()) {
        const std::string method = command["method"].get<std::string>();
        // A method with no case below is answered with an empty object, which counts as a success.
        Json result = Json::object();
        if (method == "Browser.getVersion") result = {{"product", "Chrome/156.0.1.2"}, {"userAgent", "HeadlessChrome"}};
        if (method == "Page.getLayoutMetrics") {
          result = {{"cssLayoutViewport", {{"clientWidth", 800}, {"clientHeight", 600}}}};
        }
        if (method == "Browser.getWindowForTarget") {
          result = {{"windowId", 7},
                    {"bounds", {{"left", 0}, {"top", 0}, {"width", 800}, {"height", 640}, {"windowState", "normal"}}}};
        }
        if (method == "Target.createTarget") {
          // The first target is "T1" with session "ST1", the next "T2" with "ST2", so no two pages
          // share a name.
          const std::string target = "T" + std::to_string(++targets);
          Json attached = {
              {"method", "Target.attachedToTarget"},
              {"params",
               {{"sessionId", "S" + target},
                {"targetInfo", {{"targetId", target}, {"type", "page"}, {"url", command["params"]["url"]}}},
                {"waitingForDebugger", true}}}};
          // The attach event goes out before the reply to the command, so the session is already
          // announced when the layer learns the target's id.
          say(to_json_text(attached) + '\0');
          result = {{"targetId", target}};
        }
        Json reply = {{"id", command["id"]}, {"result", result}};
        if (command.contains("sessionId")) reply["sessionId"] = command["sessionId"];
        say(to_json_text(reply) + '\0');
      }
    }
  }

  // Declared first and so destroyed last: the callbacks held by the members below go while the
  // loop still exists.
  FakeEventLoop loop;
  WebviewServices services;
  ProcessEvents browser;
  std::string written;
  bool killed = false;
  int targets = 0;
};

}  // namespace
}  // namespace quorvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  PlayedBrowser played;
  {
    const auto started =
        played.loop.start(start_browser(played.loop, played.starter(), {.executable = "/b"}, played.services));
    played.answer_everything();
    // The first test asks whether the task has finished, the second whether it succeeded.
    fuzz_expect(*started && **started, "the browser did not start");
    const std::unique_ptr<Webview> webview = std::move(started->value().value());
    const auto opened =
        played.loop.start(webview->open_window({.label = "main",
                                                .url = Url::parse("http://quorvane.localhost/index.html").value(),
                                                .scripts = {{.text = "1", .frames = Frames::all}}}));
    played.answer_everything();
    fuzz_expect(*opened && **opened, "the window did not open");
    const std::shared_ptr<Window> window = opened->value().value();

    // The bytes go in as they are, with no null added, so the last message may stay unfinished.
    played.say(bytes);
    const bool broken = played.killed;
    played.answer_everything();
    // Moves the fake clock on so that waits shorter than 45 seconds run out at once; the second
    // round then answers what those timers sent.
    played.loop.advance(45s);
    played.answer_everything();
    fuzz_expect(!broken || played.killed, "a broken pipe that left the browser running");
    played.browser.on_exit(0);
    played.loop.run_until_idle();
    fuzz_expect(!window->is_open(), "a window outlived its browser");
  }
  // Runs after the inner scope has released the window and the webview, but before `played` and
  // its loop go.
  played.loop.drop_tasks();
  return 0;
}
