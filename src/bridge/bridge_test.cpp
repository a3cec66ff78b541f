/*
 * Drives the bridge's commands from end to end against a fake event loop, fake files and a fake
 * child process, with time moved by hand. A test opens a session, plays the child's side by
 * answering, failing or exiting, and lets the loop run until it is idle. What the page would see
 * arrives in a recording channel and in the command's reply. What stays on the native side shows
 * in the host log, the failure events, the list of exits and the counts of dropped and held
 * armings.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "base/ids.h"
#include "base/testing/fake_event_loop.h"
#include "base/text.h"
#include "base/version.h"
#include "bridge/commands.h"
#include "bridge/testing/fake_connection_host.h"
#include "platform/testing/fake_files.h"
#include "reports/failure_channel.h"

namespace quorvane {
namespace {

// The fixture puts a two-byte file here, which is where the "2 bytes" of the file audit comes
// from.
const Path program = "/res/client/Quorvane.Client.exe";
// Must reach the child unchanged and in this order. The last value is also the folder under which
// the fixture looks for the host log.
const std::vector<std::string> launch_arguments = {"--bridge", "--server", "https://server.test", "--state-dir",
                                                   "/data"};

// Stands for the page's end of a session. Messages are kept even while `open` is false, so a test
// can still read what was sent to a page that is gone.
class RecordingChannel final : public Channel {
 public:
  bool send(const Json& message) override {
    messages.push_back(message);
    return open;
  }
  // Needs at least one message, since back() on an empty vector is undefined.
  const Json& last() const { return messages.back(); }

  std::vector<Json> messages;
  // False makes send() report that the page is gone, which the bridge answers by ending the
  // session with "transport_error".
  bool open = true;
};

// The failure events recorded since the last call, through the process's one failure channel.
std::vector<FailureEvent> take_failures() {
  // Made and installed on the first call, then shared by every later test in the process.
  static const auto channel = [] {
    auto made = std::make_shared<FailureChannel>();
    install_failure_channel(made);
    return made;
  }();
  std::vector<FailureEvent> events;
  // A wait of zero takes what is queued already and stops at the first empty read. Messages of
  // other kinds are taken out too and dropped.
  while (auto message = channel->receive(0s)) {
    if (const auto* event = std::get_if<FailureEvent>(&*message)) events.push_back(*event);
  }
  return events;
}

// For an id and a method that make a valid request, since the result is read without a check.
std::string line(std::string_view id, std::string_view method, const Json& payload = Json::object()) {
  return make_request_line(std::string(id), std::string(method), payload)->text;
}

using Reply = std::shared_ptr<std::optional<Result<Json>>>;
using Command = Task<> (*)(CommandCall, BridgeCommandContext);

// "(pending)", the error text, or the value as JSON.
std::string outcome(const Reply& reply) {
  // Three states are told apart: the outer optional is empty until the command replies, and the
  // result inside then holds a value or an error. A command with nothing to return replies with
  // JSON null, which reads as "null" here.
  if (!*reply) return "(pending)";
  return **reply ? (**reply)->dump() : (**reply).error();
}

// Holds a bridge whose surroundings are all fakes. Members are built in the order they are
// declared, so the loop and the files must stay above the host, the reports and the bridge, which
// refer to them.
class Bridge : public testing::Test {
 protected:
  Bridge() {
    // Without this file a start fails before any process is tried.
    files.put(program, "#!");
    // The failure channel outlives each test, so events left by an earlier one are cleared here.
    take_failures();
  }
  // Tasks that are still waiting may refer to the bridge and the fakes, so they are dropped while
  // those members exist.
  ~Bridge() override { loop.drop_tasks(); }

  // The arming callbacks only count, and the guard lets a command through while `refusal` is
  // empty. It looks at `refusal` when it runs, so a test can change the answer between calls.
  BridgeCommandContext context() {
    return {bridge, "계산대 1", {[this] { ++drops; }, [this] { ++holds; }}, [this](const CommandCall&) -> Result<> {
              if (refusal.empty()) return {};
              return fail(refusal);
            }};
  }

  // Starts the command and runs the loop as far as it goes without time passing.
  Reply call(Command command, std::string name, Json arguments, std::shared_ptr<Channel> channel = nullptr) {
    // Shared with the callback, because a command may reply long after this function has returned,
    // for instance once a deadline has passed.
    auto reply = std::make_shared<std::optional<Result<Json>>>();
    // Only the key "onEvent" leads to a channel. A bridge_open without one fails while its
    // arguments are read.
    CommandCall made(
        std::move(name), std::move(arguments), Caller{"main", std::string(own_origin)}, {},
        [reply](Result<Json> outcome) { *reply = std::move(outcome); },
        [channel](std::string_view key) { return key == "onEvent" ? channel : nullptr; });
    loop.spawn(command(std::move(made), context()));
    loop.run_until_idle();
    return reply;
  }

  std::string open(const std::shared_ptr<Channel>& channel) {
    const Reply reply = call(bridge_open, "bridge_open", Json::object(), channel);
    // An open that fails marks the test as failed but does not stop it; the caller then goes on
    // with an empty id.
    EXPECT_TRUE(*reply && **reply) << (*reply ? (*reply)->error() : "no reply");
    return *reply && **reply ? (**reply)->at("sessionId").get<std::string>() : "";
  }

  // The text goes through as it is, so a test can also send a line that is no request.
  Reply write(const std::string& session, std::string text, std::int64_t budget_ms = 18'000) {
    return call(bridge_write, "bridge_write", {{"sessionId", session}, {"text", text}, {"budgetMs", budget_ms}});
  }

  // Goes around call(): an internal request has no caller, guard or channel, and the bridge makes
  // its id itself.
  Reply request(const std::string& session, std::string method, std::int64_t budget_ms = 10'000) {
    return loop.start(bridge_request(bridge, session, std::move(method), Json::object(), budget_ms));
  }

  // The lines of one event in the host log.
  std::vector<std::string> logged(std::string_view event) const {
    std::vector<std::string> lines;
    // split() gives views into this string, so it has to stay alive through the loop. A log that
    // was never written counts as empty.
    const std::string log = files.content("/data/logs/host.log").value_or("");
    for (const std::string_view text : split(log, '\n')) {
      // The blank after the name keeps "spawn" from matching "spawn_failed".
      if (contains(text, fmt::format(" event={} ", event))) lines.emplace_back(trim(text));
    }
    return lines;
  }

  FakeEventLoop loop;
  FakeFiles files{loop};
  FakeConnectionHost host{loop};
  std::shared_ptr<ReportState> reports = new_report_state("/data", "https://server.test", files, loop);
  // Filled when a host ends by itself or cannot start. An end that the bridge brings about adds
  // nothing.
  std::vector<HostExit> exits;
  int drops = 0;
  int holds = 0;
  std::string refusal;
  HostBridge bridge{
      HostLaunch{program, launch_arguments}, reports, true,
      BridgeServices{loop, host.starter(), files,
                     [this](const std::shared_ptr<ReportState>&, HostExit exit) { exits.push_back(std::move(exit)); }}};
};

TEST_F(Bridge, OpensASessionOnTheLaunchedHostAndDropsTheArming) {
  const auto channel = std::make_shared<RecordingChannel>();
  const Reply reply = call(bridge_open, "bridge_open", Json::object(), channel);
  ASSERT_TRUE(*reply && **reply);
  const std::string session = (**reply)->at("sessionId").get<std::string>();
  EXPECT_TRUE(is_lower_hex(session, 32));
  EXPECT_EQ((**reply)->at("deviceName"), "계산대 1");
  // Every successful open drops the arming once; the counts in later tests build on this.
  EXPECT_EQ(drops, 1);

  ASSERT_EQ(host.attempts.size(), 1U);
  const ProcessOptions& started = host.attempts[0];
  EXPECT_EQ(started.program, program);
  EXPECT_EQ(started.arguments, launch_arguments);
  // The version is the whole list, so an added variable has to be added here too.
  EXPECT_EQ(started.environment,
            (std::vector<std::pair<std::string, std::string>>{{"QUORVANE_APP_VERSION", std::string(app_version())}}));
  EXPECT_EQ(started.pipes, ProcessPipes::standard_streams);
  EXPECT_EQ(started.lifetime, ProcessLifetime::ends_with_parent);
  ASSERT_EQ(logged("spawn").size(), 1U);
  EXPECT_TRUE(logged("spawn")[0].ends_with(fmt::format("session={} pid=4000 retries=0", session)));
  EXPECT_TRUE(bridge.holds_open_session(session));
}

TEST_F(Bridge, KeepsOneLineOfEachSideInFlightAndMatchesRepliesById) {
  const auto channel = std::make_shared<RecordingChannel>();
  const std::string session = open(channel);
  FakeChild& child = host.last();

  const Reply first = write(session, line("a-1", "profile.get"));
  // The page's writes and the internal requests each have one place in flight. This write waits
  // behind a-1, while the internal request after it goes straight out.
  const Reply second = write(session, line("a-2", "feed.get"));
  EXPECT_EQ(outcome(first), "null") << "answered once written";
  EXPECT_EQ(outcome(second), "(pending)") << "waits while the first is in flight";
  const auto internal = request(session, "live.executionResumeContext");
  ASSERT_EQ(child.lines.size(), 2U) << "one of each side";
  // The child's recorded lines lack the line break that a request line ends in.
  EXPECT_EQ(child.lines[0] + "\n", line("a-1", "profile.get"));

  const Json internal_request = child.requests()[1];
  EXPECT_TRUE(is_canonical_uuid(internal_request.at("id").get<std::string>()));
  EXPECT_EQ(internal_request.at("command"), "live.executionResumeContext");
  // Answered out of order on purpose: this reply has to find its own request by id and not settle
  // a-1, which was written earlier.
  child.answer(internal_request, {{"caps", 1}});
  loop.run_until_idle();
  EXPECT_EQ(outcome(internal), R"({"caps":1})");

  child.answer(child.requests()[0], {{"name", "운영자"}});
  loop.run_until_idle();
  // One message, not two: the internal reply went to its waiter and was kept from the page.
  ASSERT_EQ(channel->messages.size(), 1U);
  EXPECT_EQ(channel->last().at("type"), "data");
  EXPECT_EQ(channel->last().at("chunk"), ok_reply_line(child.requests()[0], {{"name", "운영자"}}));
  // The reply to a-1 frees the page's place, so a-2 is written now and its write is answered.
  EXPECT_EQ(outcome(second), "null");
  EXPECT_EQ(child.last_request().at("id"), "a-2");
}

TEST_F(Bridge, PassesTheHostsOwnCodesOnlyWhenTheyAreCodes) {
  const std::string session = open(std::make_shared<RecordingChannel>());
  FakeChild& child = host.last();
  // The last three are replaced by the general code for an upper-case letter, a blank and a length
  // of 65.
  for (const auto& [code, expected] : std::vector<std::pair<std::string, std::string>>{
           {"offline", "offline"},
           {"live_execution_orders_settling", "live_execution_orders_settling"},
           {"Offline", "bridge_request_failed"},
           {"not found", "bridge_request_failed"},
           {std::string(65, 'a'), "bridge_request_failed"},
       }) {
    const Reply answer = request(session, "live.orderResumeReview");
    child.send(failed_reply_line(child.last_request(), code));
    loop.run_until_idle();
    EXPECT_EQ(outcome(answer), expected) << code;
  }
  // A method of a single word is refused although the session is open, and a wrong session id is
  // refused although the method is good.
  EXPECT_EQ(loop.run(bridge_request(bridge, session, "live", Json::object(), 1)), fail("bridge_unsupported_command"));
  EXPECT_EQ(loop.run(bridge_request(bridge, "0123", "live.get", Json::object(), 1)), fail("bridge_session_closed"));
}

TEST_F(Bridge, RefusesLinesOverTheQueuesBounds) {
  const std::string session = open(std::make_shared<RecordingChannel>());
  std::vector<Reply> writes;
  // Makes 33 writes: w0 goes out and w1 to w32 fill the 32 waiting places, so the next write is
  // refused at once.
  for (int index = 0; index <= 32; ++index)
    writes.push_back(write(session, line(fmt::format("w{}", index), "feed.get")));
  EXPECT_EQ(outcome(writes.back()), "(pending)") << "one in flight and 32 waiting";
  EXPECT_EQ(outcome(write(session, line("w-over", "feed.get"))), "bridge_busy");

  std::vector<Reply> requests;
  // Internal requests have a shorter queue of their own, one in flight and 16 waiting, which the
  // page's full queue does not touch.
  for (int index = 0; index <= 16; ++index) requests.push_back(request(session, "sessions.current"));
  EXPECT_EQ(outcome(requests.back()), "(pending)");
  EXPECT_EQ(outcome(request(session, "sessions.current")), "bridge_busy");

  const auto failures = take_failures();
  // Lines that merely wait record nothing; the two refused ones do, and `origin` tells the queues
  // apart.
  ASSERT_EQ(failures.size(), 2U);
  EXPECT_EQ(failures[0], build_failure_event("bridge_queue", "busy", "feed.get", {{"origin", "interface"}}));
  EXPECT_EQ(failures[1], build_failure_event("bridge_queue", "busy", "sessions.current", {{"origin", "internal"}}));
}

TEST_F(Bridge, SpendsTheInterfacesBudgetInTheQueueAndEndsAStuckHost) {
  const auto channel = std::make_shared<RecordingChannel>();
  const std::string session = open(channel);
  // Never answered, so it keeps its place in flight until the host is given up.
  const Reply in_flight = write(session, line("a-1", "profile.get"));
  const Reply waiting = write(session, line("a-2", "feed.get"), 1'000);
  loop.advance(999ms);
  EXPECT_EQ(outcome(waiting), "(pending)");
  loop.advance(1ms);
  EXPECT_EQ(outcome(waiting), "bridge_deadline_exceeded");
  // This line expired in the queue and was never written, so its write fails alone and the session
  // goes on.
  EXPECT_EQ(take_failures(), std::vector{build_failure_event("bridge_queue", "expired", "feed.get",
                                                             {{"origin", "interface"}, {"phase", "queued"}})});
  EXPECT_TRUE(bridge.holds_open_session(session));

  // One second has passed, so this reaches 44 s and the next step 45 s, when the unanswered a-1
  // ends the session. The 18 s budget of its write covered the time in the queue and has no part
  // here.
  loop.advance(43s);
  EXPECT_TRUE(channel->messages.empty());
  loop.advance(1s);
  // `code` and `exit` are null because the bridge itself ended the host, so there is no exit of
  // its own to describe.
  EXPECT_EQ(channel->last(),
            (Json{{"type", "close"}, {"code", nullptr}, {"reason", "budget_expired"}, {"exit", nullptr}}));
  EXPECT_TRUE(host.last().killed);
  EXPECT_EQ(take_failures(), std::vector{build_failure_event("bridge_queue", "expired", "profile.get",
                                                             {{"origin", "interface"}, {"phase", "in_flight"}})});
  EXPECT_EQ(outcome(write(session, line("a-3", "feed.get"))), "bridge_session_closed");
  EXPECT_TRUE(exits.empty()) << "the bridge ended it";
}

TEST_F(Bridge, GivesTheInstallersDownloadItsLongerDeadline) {
  const auto channel = std::make_shared<RecordingChannel>();
  const std::string session = open(channel);
  (void)write(session, line("d-1", "downloads.fetch"));
  // This method has 600 s, where profile.get ends the session after 45 s. The step stops one
  // second short to show that the session is still open.
  loop.advance(599s);
  EXPECT_TRUE(bridge.holds_open_session(session));
  loop.advance(1s);
  EXPECT_EQ(channel->last().at("reason"), "budget_expired");
}

TEST_F(Bridge, LetsAnInternalRequestExpireAloneAndDropsItsLateReply) {
  const auto channel = std::make_shared<RecordingChannel>();
  const std::string session = open(channel);
  FakeChild& child = host.last();
  const auto late = request(session, "live.orderResumeReviewBatch", 5'000);
  loop.advance(5s);
  EXPECT_EQ(outcome(late), "bridge_deadline_exceeded");
  // The bridge has given up on this request but must still know its id, because a reply with an
  // unknown id would end the session.
  child.answer(child.last_request(), Json::object());
  const auto next = request(session, "live.orderResumeReviewBatch");
  child.answer(child.last_request(), {{"reviews", Json::array()}});
  loop.run_until_idle();
  EXPECT_EQ(outcome(next), R"({"reviews":[]})");
  EXPECT_TRUE(channel->messages.empty()) << "the late reply ended nothing";

  // The budget is clamped to 1 to 18,000 ms.
  const auto zero = request(session, "live.get", 0);
  loop.advance(1ms);
  EXPECT_EQ(outcome(zero), "bridge_deadline_exceeded");
  const auto long_one = request(session, "live.get", 60'000);
  // The 60,000 ms asked for count as 18,000, so 18 s are enough to expire it.
  loop.advance(18s);
  EXPECT_EQ(outcome(long_one), "bridge_deadline_exceeded");
}

TEST_F(Bridge, EndsTheSessionOnAFaultOfTheProtocol) {
  // A complete reply except for its id, without which it cannot be matched to a request.
  const std::string reply_without_id = R"({"id":null,"ok":true,"data":1,"bridge":{"protocolVersion":1}})";
  // The last two pass the size limit with and without a line break: a line that never ends is
  // refused as soon as it is too long, without waiting for its end.
  for (const auto& [output, fault] : std::vector<std::pair<std::string, std::string>>{
           {"<practice garbage>\n", "reply_not_json"},
           {reply_without_id + "\n", "reply_without_id"},
           {ok_reply_line({{"id", "nobody"}}, 1), "reply_stray"},
           {std::string(max_reply_line_bytes + 1, 'x') + "\n", "reply_too_large"},
           {std::string(max_reply_line_bytes + 2, 'x'), "reply_too_large"},
       }) {
    const auto channel = std::make_shared<RecordingChannel>();
    // The session of the round before has ended, so each case starts a host of its own.
    const std::string session = open(channel);
    FakeChild& child = host.last();
    const auto waiting = request(session, "live.get");
    child.send(output);
    loop.run_until_idle();
    EXPECT_EQ(outcome(waiting), "bridge_protocol_error") << fault;
    EXPECT_EQ(channel->last(),
              (Json{{"type", "close"}, {"code", nullptr}, {"reason", "protocol_error"}, {"exit", nullptr}}));
    // After a fault the host is killed, not asked to end by closing its input.
    EXPECT_TRUE(child.killed);
    // The bad line is not counted as a reply. The exact fault goes to the log, while the page
    // hears only "protocol_error".
    EXPECT_TRUE(logged("close").back().ends_with(fmt::format("requests=1 replies=0 fault={}", fault))) << fault;
  }
  EXPECT_TRUE(exits.empty());
}

TEST_F(Bridge, ReportsAHostThatEndsAfterWhatItSaid) {
  const auto channel = std::make_shared<RecordingChannel>();
  const std::string session = open(channel);
  FakeChild& child = host.last();
  (void)write(session, line("a-1", "profile.get"));
  const auto internal = request(session, "live.get");
  // Becomes the 1,500 ms since the spawn in the page's message, the exit record and the log line.
  loop.advance(1500ms);
  // The reply, the error text and the exit are all there before the loop runs again, and the page
  // must still get the reply ahead of the close.
  child.answer(child.requests()[0], 1);
  child.say("Fatal error: token=abc123secret boom\n");
  // Reported as a signed 32-bit number: 3,221,225,477 - 4,294,967,296 = -1,073,741,819.
  child.exit(0xC000'0005);
  loop.run_until_idle();

  ASSERT_EQ(channel->messages.size(), 2U);
  EXPECT_EQ(channel->messages[0].at("type"), "data");
  EXPECT_EQ(channel->last(), (Json{{"type", "close"},
                                   {"code", -1'073'741'819},
                                   {"reason", "host_exit"},
                                   {"exit",
                                    {{"exitCode", -1'073'741'819},
                                     {"exitHex", "0xC0000005"},
                                     {"sinceSpawnMs", 1'500},
                                     {"kind", "crashed"},
                                     {"missingFile", nullptr},
                                     {"stderrTail", "Fatal error: token=[redacted] boom\n"},
                                     {"retries", 0}}}}));
  // The request was written but not answered, so the host may have carried it out. The code says
  // so instead of calling it failed.
  EXPECT_EQ(outcome(internal), "bridge_outcome_unknown");
  EXPECT_FALSE(bridge.holds_open_session(session));

  ASSERT_EQ(exits.size(), 1U);
  EXPECT_EQ(exits[0].kind, HostExitKind::crashed);
  EXPECT_EQ(exits[0].exit_code, -1'073'741'819);
  EXPECT_EQ(exits[0].since_spawn_ms, 1'500U);
  // The exit handler gets the line as the host wrote it; the page and the log get it with the
  // token redacted.
  EXPECT_EQ(exits[0].stderr_first_line, "Fatal error: token=abc123secret boom");
  EXPECT_EQ(exits[0].file_audit, std::vector<std::string>{"Quorvane.Client.exe 2 bytes"});
  // Both sides count: the page's write and the internal request make two requests, of which one
  // was answered.
  EXPECT_TRUE(logged("close").back().ends_with(
      "reason=host_exit pid=4000 code=-1073741819 kind=crashed exitHex=0xC0000005 sinceSpawnMs=1500 retries=0 "
      "missingFile=- stderr=Fatal error: token=[redacted] boom requests=2 replies=1"));
}

TEST_F(Bridge, WaitsForTheLastLinesOfAHostThatExitedFirst) {
  const auto channel = std::make_shared<RecordingChannel>();
  const std::string session = open(channel);
  FakeChild& child = host.last();
  (void)write(session, line("a-1", "auth.heartbeat"));
  // The process is gone while its output is still open. The close has to wait, since a reply may
  // yet be in the pipe.
  child.exit_early(0);
  loop.run_until_idle();
  EXPECT_TRUE(channel->messages.empty());
  child.answer(child.last_request(), true);
  // The end of the output, not the exit, is what lets the close go out here.
  child.end_output();
  loop.run_until_idle();
  ASSERT_EQ(channel->messages.size(), 2U);
  EXPECT_EQ(channel->messages[0].at("type"), "data");
  EXPECT_EQ(channel->last().at("reason"), "host_exit");

  // An output that never ends is not waited for long.
  const auto second = std::make_shared<RecordingChannel>();
  (void)open(second);
  host.last().exit_early(0);
  // The output is given 1,000 ms after the exit; then the session closes without its end.
  loop.advance(999ms);
  EXPECT_TRUE(second->messages.empty());
  loop.advance(1ms);
  EXPECT_EQ(second->last().at("reason"), "host_exit");
  EXPECT_EQ(second->last().at("exit").at("kind"), "unknown");
}

TEST_F(Bridge, ReportsAHostThatCannotStart) {
  ASSERT_TRUE(files.remove(program));
  const auto channel = std::make_shared<RecordingChannel>();
  EXPECT_EQ(outcome(call(bridge_open, "bridge_open", Json::object(), channel)), "bridge_start_failed");
  // The missing file is noticed first, so no process is tried.
  EXPECT_TRUE(host.attempts.empty());
  EXPECT_EQ(channel->last().at("reason"), "startup_failed");
  EXPECT_EQ(channel->last().at("code"), nullptr);
  EXPECT_EQ(channel->last().at("exit").at("kind"), "files_missing");
  // The page is given the bare file name, the exit handler the full path.
  EXPECT_EQ(channel->last().at("exit").at("missingFile"), "Quorvane.Client.exe");
  EXPECT_EQ(channel->last().at("exit").at("sinceSpawnMs"), 0);
  ASSERT_EQ(exits.size(), 1U);
  EXPECT_EQ(exits[0].missing_file, program.string());
  EXPECT_EQ(exits[0].file_audit[0], "Quorvane.Client.exe missing");
  EXPECT_EQ(logged("spawn_failed").size(), 1U);

  files.put(program, "#!");
  // The file is back, but the system refuses to run it. Waiting would not change that, so this
  // error is not retried, unlike the busy file in the next test.
  host.start_failures = {IoError{io_kind::permission_denied, 13}};
  EXPECT_EQ(outcome(call(bridge_open, "bridge_open", Json::object(), channel)), "bridge_start_failed");
  EXPECT_EQ(channel->last().at("exit").at("kind"), "blocked");
  EXPECT_EQ(host.attempts.size(), 1U) << "not tried again";
}

TEST_F(Bridge, TriesAPassingStartFailureAgain) {
  // Two failures let the third attempt succeed, after waits of 250 ms and then 500 ms.
  host.start_failures = {IoError{"ExecutableFileBusy", 26}, IoError{"ExecutableFileBusy", 26}};
  const auto channel = std::make_shared<RecordingChannel>();
  const Reply reply = call(bridge_open, "bridge_open", Json::object(), channel);
  loop.advance(249ms);
  EXPECT_EQ(host.attempts.size(), 1U);
  loop.advance(1ms);
  EXPECT_EQ(host.attempts.size(), 2U);
  // Completes the second wait, 750 ms after the open.
  loop.advance(500ms);
  ASSERT_TRUE(*reply && **reply);
  EXPECT_EQ(logged("retry").size(), 2U);
  EXPECT_TRUE(logged("retry")[1].ends_with("attempt=2 error=executablefilebusy os=26 waitMs=500"));
  host.last().exit(1);
  loop.run_until_idle();
  // The retries made while starting are remembered and reported when the host ends much later.
  EXPECT_EQ(channel->last().at("exit").at("retries"), 2);

  const IoError busy{"ExecutableFileBusy", 26};
  // Three failures use up the attempts: 250 + 500 = 750 ms of waiting, then the open fails. With
  // the three attempts above that makes six.
  host.start_failures = {busy, busy, busy};
  const Reply given_up = call(bridge_open, "bridge_open", Json::object(), channel);
  loop.advance(750ms);
  EXPECT_EQ(outcome(given_up), "bridge_start_failed");
  EXPECT_EQ(host.attempts.size(), 6U);
}

TEST_F(Bridge, ReplacesTheSessionOfAnEarlierPageOnceItsHostHasEnded) {
  const auto first_channel = std::make_shared<RecordingChannel>();
  const std::string first = open(first_channel);
  // The host ignores its closed input, so the bridge has to fall back on killing it.
  host.last().exits_when_input_closes = false;

  const auto second_channel = std::make_shared<RecordingChannel>();
  const Reply second = call(bridge_open, "bridge_open", Json::object(), second_channel);
  // The earlier page is told at once, before its host has ended.
  EXPECT_EQ(first_channel->last(),
            (Json{{"type", "close"}, {"code", nullptr}, {"reason", "replaced"}, {"exit", nullptr}}));
  EXPECT_TRUE(host.children[0]->input_closed) << "asked to end";
  EXPECT_EQ(outcome(second), "(pending)") << "the next host waits for the data folder";
  // The old host has two seconds to end by itself; then it is killed, and the new one starts.
  loop.advance(2s);
  EXPECT_TRUE(host.children[0]->killed);
  ASSERT_TRUE(*second && **second);
  EXPECT_EQ(host.children.size(), 2U);
  // One drop for each of the two opens; replacing a session adds none of its own.
  EXPECT_EQ(drops, 2);
  EXPECT_EQ(outcome(write(first, line("a-1", "feed.get"))), "bridge_session_closed");
  EXPECT_TRUE(exits.empty());
}

TEST_F(Bridge, ClosesOnlyTheSessionItNames) {
  const auto channel = std::make_shared<RecordingChannel>();
  const std::string session = open(channel);
  // An id that is not the current session's is no error: the reply is null, and the session and
  // the arming stay as they are.
  EXPECT_EQ(outcome(call(bridge_close, "bridge_close", {{"sessionId", "f00"}})), "null");
  EXPECT_EQ(drops, 1);
  EXPECT_TRUE(bridge.holds_open_session(session));

  EXPECT_EQ(outcome(call(bridge_close, "bridge_close", {{"sessionId", session}})), "null");
  EXPECT_EQ(drops, 2);
  EXPECT_EQ(channel->last().at("reason"), "parent_shutdown");
  EXPECT_TRUE(host.last().input_closed);
  // Closing the input is enough, because the fake host exits on that unless a test turns it off.
  EXPECT_FALSE(host.last().killed);
  EXPECT_EQ(outcome(write(session, line("a-1", "feed.get"))), "bridge_session_closed");
}

TEST_F(Bridge, ReopensASessionForTheNextPageToTake) {
  const auto channel = std::make_shared<RecordingChannel>();
  (void)open(channel);
  // Refused before the arming is dropped, so the count stays at the one from the open.
  EXPECT_EQ(outcome(call(desktop_bridge_reopen, "desktop_bridge_reopen", Json::object())), "bridge_running");
  EXPECT_EQ(drops, 1);

  host.last().exit(0);
  loop.run_until_idle();
  EXPECT_EQ(outcome(call(desktop_bridge_reopen, "desktop_bridge_reopen", Json::object())), "null");
  EXPECT_EQ(host.children.size(), 2U);
  // A reopen drops the arming as an open does, and the page that takes the session over drops it
  // once more.
  EXPECT_EQ(drops, 2);
  EXPECT_TRUE(logged("reopen").back().ends_with("result=started"));

  const auto reloaded = std::make_shared<RecordingChannel>();
  const std::string adopted = open(reloaded);
  EXPECT_EQ(host.children.size(), 2U) << "the page takes the host started for it";
  EXPECT_EQ(drops, 3);
  FakeChild& child = host.last();
  (void)write(adopted, line("a-1", "bridge.status"));
  child.answer(child.last_request(), 1);
  loop.run_until_idle();
  // The host was started without a page, so its replies must now go to the channel of the page
  // that took it.
  EXPECT_EQ(reloaded->last().at("type"), "data");

  child.exit(0);
  loop.run_until_idle();
  ASSERT_TRUE(files.remove(program));
  // No channel was given on which a close message could explain the failure, so the error itself
  // carries the kind and the path.
  EXPECT_EQ(outcome(call(desktop_bridge_reopen, "desktop_bridge_reopen", Json::object())),
            "files_missing:" + program.string());
}

// The host started as the application starts is the first page's, however it has fared by the time the page comes:
// running, it is taken over; ended or never started, the page hears it as though it had started the host itself, and
// nothing is started, logged or reported twice.
TEST_F(Bridge, GivesTheFirstPageTheHostStartedBesideTheBrowser) {
  const auto early = [this] {
    // The empty deleter lends the bridge to the task without handing over ownership; the fixture
    // destroys it.
    loop.spawn(start_bridge_early(std::shared_ptr<HostBridge>(&bridge, [](HostBridge*) {})));
    loop.run_until_idle();
  };

  early();
  ASSERT_EQ(host.children.size(), 1U);
  const auto channel = std::make_shared<RecordingChannel>();
  const std::string session = open(channel);
  EXPECT_EQ(host.children.size(), 1U) << "the page takes the host started for it";
  EXPECT_EQ(drops, 1);
  FakeChild& child = host.last();
  (void)write(session, line("a-1", "bridge.status"));
  child.answer(child.last_request(), 1);
  loop.run_until_idle();
  EXPECT_EQ(channel->last().at("type"), "data");
  early();
  EXPECT_EQ(host.children.size(), 1U) << "only while the slot is empty";

  // A later page starts its own, as ever.
  child.exit(0);
  loop.run_until_idle();
  const auto reloaded = std::make_shared<RecordingChannel>();
  (void)open(reloaded);
  EXPECT_EQ(host.children.size(), 2U);
  host.last().exit(0);
  loop.run_until_idle();
  // An ended session stays in the slot, and an early start does nothing unless the slot is empty.
  bridge.session.reset();
  // The counts of exits below start from zero.
  exits.clear();

  // Ended before the page came: the page has its id, then the close with the exit facts.
  early();
  host.last().exit(3);
  loop.advance(2s);
  const auto late = std::make_shared<RecordingChannel>();
  const Reply ended = call(bridge_open, "bridge_open", Json::object(), late);
  ASSERT_TRUE(*ended && **ended);
  EXPECT_EQ((**ended)->at("sessionId"), bridge.session->id());
  // Just the close: the page has missed nothing else, and the session id came with the reply.
  ASSERT_EQ(late->messages.size(), 1U);
  EXPECT_EQ(late->last().at("reason"), "host_exit");
  EXPECT_EQ(late->last().at("code"), 3);
  // One early host, one for the reloaded page and one early again; this open started none.
  EXPECT_EQ(host.children.size(), 3U);
  // Reported when the host ended and not again when the page came to hear of it.
  EXPECT_EQ(exits.size(), 1U);
  bridge.session.reset();

  // Never started: the page's open fails as its own start would have, once.
  ASSERT_TRUE(files.remove(program));
  early();
  // Taken after the early start has logged its failure, so that a second line from the page's open
  // would show.
  const std::size_t failed_lines = logged("spawn_failed").size();
  const auto refused = std::make_shared<RecordingChannel>();
  EXPECT_EQ(outcome(call(bridge_open, "bridge_open", Json::object(), refused)), "bridge_start_failed");
  ASSERT_EQ(refused->messages.size(), 1U);
  EXPECT_EQ(refused->last().at("reason"), "startup_failed");
  EXPECT_EQ(refused->last().at("exit").at("kind"), "files_missing");
  EXPECT_EQ(logged("spawn_failed").size(), failed_lines);
  // The exit with code 3 and the failed start, each once.
  EXPECT_EQ(exits.size(), 2U);
  // Still the three hosts from above, as a missing file leads to no attempt.
  EXPECT_EQ(host.attempts.size(), 3U);
}

TEST_F(Bridge, ShutsDownForGood) {
  const auto channel = std::make_shared<RecordingChannel>();
  const std::string session = open(channel);
  host.last().exits_when_input_closes = false;
  // Shutting down returns no value, so this task wraps it to show when it is done. The bridge is a
  // parameter and not a capture, because captures live in the lambda, which is destroyed while the
  // coroutine is still waiting.
  const auto shutdown = loop.start([](HostBridge& closing) -> Task<bool> {
    co_await bridge_shutdown(closing);
    co_return true;
  }(bridge));
  EXPECT_EQ(channel->last().at("reason"), "parent_shutdown");
  // Asks whether there is a result yet, not what it is.
  EXPECT_FALSE(*shutdown) << "waits for the host to end";
  loop.advance(2s);
  EXPECT_TRUE(*shutdown);
  EXPECT_EQ(bridge.session, nullptr);

  // A shutdown is final: even the commands that would otherwise start a new host are refused, and
  // the number of children stays at one.
  EXPECT_EQ(outcome(call(bridge_open, "bridge_open", Json::object(), channel)), "bridge_session_closed");
  EXPECT_EQ(outcome(write(session, line("a-1", "feed.get"))), "bridge_session_closed");
  EXPECT_EQ(outcome(call(desktop_bridge_reopen, "desktop_bridge_reopen", Json::object())), "bridge_session_closed");
  EXPECT_EQ(outcome(request(session, "live.get")), "bridge_session_closed");
  EXPECT_EQ(host.children.size(), 1U);
}

TEST_F(Bridge, DropsOrHoldsTheArmingForLinesThatChangeIt) {
  const std::string session = open(std::make_shared<RecordingChannel>());
  struct Case {
    std::string method;
    Json payload;
    int drops;
    int holds;
  };
  // Logging out or connecting drops the arming, and turning the protection on holds it. Turning it
  // off, reading it or a heartbeat leaves both counts alone, so the payload matters as well as the
  // method.
  for (const Case& test : std::vector<Case>{
           {"auth.logout", Json::object(), 1, 0},
           {"auth.connect", {{"code", "PRACTICE-1"}}, 1, 0},
           {"live.feedProtection.set", {{"id", "run-1"}, {"body", {{"enabled", true}}}}, 0, 1},
           {"live.feedProtection.set", {{"id", "run-1"}, {"body", {{"enabled", false}}}}, 0, 0},
           {"live.feedProtection.get", {{"id", "run-1"}}, 0, 0},
           {"auth.heartbeat", Json::object(), 0, 0},
       }) {
    // Opening the session has already counted one drop, and each case adds its own.
    drops = 0;
    holds = 0;
    FakeChild& child = host.last();
    (void)write(session, line(fmt::format("x{}", child.lines.size()), test.method, test.payload));
    // Frees the place in flight, without which the next case's line would wait in the queue.
    child.answer(child.last_request(), 1);
    loop.run_until_idle();
    EXPECT_EQ(drops, test.drops) << test.method << test.payload;
    EXPECT_EQ(holds, test.holds) << test.method << test.payload;
  }
}

TEST_F(Bridge, ReadsArgumentsBeforeTheGuardAndTheLineAfterTheSession) {
  refusal = "This window cannot access the connection host.";
  // The budget is left out while the guard would refuse too. The error names the field and the
  // command, which shows that the arguments are read first.
  const Reply missing = call(bridge_write, "bridge_write", {{"sessionId", "s"}, {"text", "x"}});
  EXPECT_TRUE(contains((*missing)->error(), "budgetMs") && contains((*missing)->error(), "bridge_write"));
  EXPECT_EQ(outcome(call(bridge_write, "bridge_write", {{"sessionId", "s"}, {"text", "x"}, {"budgetMs", 1}})), refusal);
  EXPECT_TRUE(contains((*call(bridge_open, "bridge_open", Json::object()))->error(), "onEvent"));
  EXPECT_EQ(outcome(call(bridge_open, "bridge_open", Json::object(), std::make_shared<RecordingChannel>())), refusal);
  EXPECT_EQ(outcome(call(desktop_bridge_reopen, "desktop_bridge_reopen", Json::object())), refusal);
  // A refused command must not have touched the arming or started a host.
  EXPECT_EQ(drops, 0);
  EXPECT_TRUE(host.attempts.empty());

  refusal.clear();
  const std::string session = open(std::make_shared<RecordingChannel>());
  EXPECT_EQ(outcome(write("another", line("a-1", "feed.get"))), "bridge_session_closed");
  // Valid JSON, but without the parts of a request.
  EXPECT_EQ(outcome(write(session, "{}\n")), "bridge_invalid_request");
  EXPECT_EQ(outcome(write(session, line("a-1", "feed.get"))), "null");
  // Replies are matched by id, so a second line with the same id is refused instead of queued.
  EXPECT_EQ(outcome(write(session, line("a-1", "feed.get"))), "bridge_invalid_request") << "its id is in flight";
  // A negative budget is an argument error and is not raised to the minimum.
  const Reply negative =
      call(bridge_write, "bridge_write", {{"sessionId", session}, {"text", line("a-2", "a.b")}, {"budgetMs", -1}});
  EXPECT_TRUE(contains((*negative)->error(), "budgetMs"));
}

TEST_F(Bridge, EndsWhenThePageOrThePipeIsGone) {
  const auto gone = std::make_shared<RecordingChannel>();
  const std::string session = open(gone);
  // The page goes away unnoticed. The bridge learns of it from send(), when the host's reply is to
  // be passed on.
  gone->open = false;
  (void)write(session, line("a-1", "feed.get"));
  host.last().answer(host.last().last_request(), 1);
  loop.run_until_idle();
  EXPECT_EQ(gone->last().at("reason"), "transport_error");
  EXPECT_TRUE(host.last().killed);

  const auto channel = std::make_shared<RecordingChannel>();
  (void)open(channel);
  // No request is under way here; the broken pipe alone ends the session.
  host.last().break_input(IoError{"BrokenPipe", 32});
  loop.run_until_idle();
  EXPECT_EQ(channel->last().at("reason"), "transport_error");
  // The page hears only "transport_error", while the log keeps the system's error.
  EXPECT_TRUE(logged("close").back().ends_with("fault=write_failed: BrokenPipe (os error 32)"));
}

TEST_F(Bridge, RunsAStepOnlyWhileTheSessionTakesRequests) {
  const std::string session = open(std::make_shared<RecordingChannel>());
  const auto step = [] { return Result<int>(7); };
  // The step's own result comes through unchanged while the session is open.
  EXPECT_EQ(loop.run(with_bridge_session(bridge, session, step)), 7);
  EXPECT_EQ(loop.run(with_bridge_session(bridge, "other", step)), fail("bridge_session_closed"));
  // From here on the id that has just worked is refused, although the session was never closed by
  // a command.
  host.last().exit(0);
  loop.run_until_idle();
  EXPECT_EQ(loop.run(with_bridge_session(bridge, session, step)), fail("bridge_session_closed"));
}

}  // namespace
}  // namespace quorvane
