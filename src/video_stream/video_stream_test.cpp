/*
 * Tests the stream words, the session table and the stream commands against a vendor page played
 * by the fixture. Each script that the commands run in the fake window is recorded and answered
 * according to the marker text found in it, from strings that a test may change between calls. The
 * camera tests add queued answers per camera action and then count actions asked, mouse presses
 * made and failures reported. Time is the test loop's, so waits and deadlines are compared exactly
 * or crossed with advance.
 */
#include <gtest/gtest.h>

#include <deque>

#include "evolution/testing/fake_multiplay.h"
#include "scripts/vendor/demo_input.h"
#include "video_stream/camera.h"
#include "video_stream/stream_commands.h"
#include "video_stream/stream_words.h"

namespace quorvane {
namespace {

constexpr std::string_view first_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string offer_sdp = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n";

// The index becomes the last twelve digits in lower-case hexadecimal, so the id stays canonical:
// 10 ends in "00000000000a".
std::string session_id(int index) { return fmt::format("0f8fad5b-d9cb-469f-a165-{:012x}", index); }

TEST(StreamWordsTest, SessionIdsAndOffersAreReadStrictly) {
  EXPECT_TRUE(is_canonical_session_id(first_id));
  EXPECT_FALSE(is_canonical_session_id("0F8FAD5B-D9CB-469F-A165-70867728950E"));
  EXPECT_FALSE(is_canonical_session_id("0f8fad5bd9cb469fa16570867728950e"));
  // Two lines here and 398 from the loop make exactly 400, the most allowed; the case that adds
  // one more line has 401.
  std::string many = "v=0\r\nm=video 9 x\r\n";
  for (int line = 2; line < 400; ++line) many += "a=x\r\n";
  const std::vector<std::pair<std::string, bool>> cases = {
      {offer_sdp, true},
      {many, true},
      {many + "a=x\r\n", false},
      {offer_sdp + "m=audio 9 x\r\n", false},
      {offer_sdp + "m=video 9 y\r\n", false},
      {"v=0\r\nm=video9\r\n", false},
      {"v=0\nm=video 9 x\n", false},
      {"v=0\r\nm=video 9 \xc3\xa9\r\n", false},
  };
  // The message shows just the first 40 bytes, as some cases run to hundreds of lines.
  for (const auto& [sdp, valid] : cases) EXPECT_EQ(check_video_sdp(sdp), valid) << sdp.substr(0, 40);
  EXPECT_TRUE(reason_ok("video_connection_timeout"));
  EXPECT_FALSE(reason_ok("Video_copy_closed"));
  // This word is a request error but stands in neither outcome table.
  EXPECT_EQ(stream_outcome("video_invalid_request"), "unclassified");
}

TEST(StreamSessionsTest, HoldsThreeRetiresStopsAndDropsTheIdleAndTheOld) {
  VideoStreamSessions sessions;
  const Instant start{};
  for (int index = 0; index < 3; ++index)
    EXPECT_TRUE(sessions.register_session(session_id(index), 1, true, false, start));
  EXPECT_EQ(sessions.register_session(session_id(3), 1, true, false, start).error(), "video_stream_limit");
  // With the table full, an id that is already registered gets the same answer as a new one.
  EXPECT_EQ(sessions.register_session(session_id(0), 1, true, false, start).error(), "video_stream_limit");
  // A stopped id stays out for 90 s; its slot is free at once.
  sessions.retire(session_id(0), start + 10s);
  // 30 s after the stop at 10 s, so the id is still barred.
  EXPECT_EQ(sessions.register_session(session_id(0), 1, true, false, start + 40s).error(), "video_stream_unavailable");
  EXPECT_TRUE(sessions.register_session(session_id(3), 1, true, false, start + 40s));
  // Exactly 90 s after the stop the id is free again. Sessions 1, 2 and 3 would fill the table, so
  // this succeeds only because the first two, idle for 100 s, are dropped.
  EXPECT_TRUE(sessions.register_session(session_id(0), 1, true, false, start + 100s))
      << "90 s after its stop, and the two left idle since the start are dropped";
  // A new epoch drops every session of the old one.
  EXPECT_TRUE(sessions.register_session(session_id(9), 2, true, false, start + 101s));
  EXPECT_EQ(sessions.size(), 1u);
  // The 65 stops fall within 64 ms, far inside the 90 s, so it is the cap on retired ids and not
  // their age that leaves 64.
  for (int index = 0; index < 65; ++index) sessions.retire(session_id(100 + index), start + 200s + index * 1ms);
  EXPECT_EQ(sessions.retired_count(), 64u);
}

// The vendor page's video source and camera, played by the test.
struct StreamFixture : InputFixture {
  StreamFixture() {
    live.mark_opening();
    live.mark_open();
    // The callback holds `this`, so a fixture must stay where it was built. The answers are read
    // from the members at each call, which lets a test change them halfway.
    window->page = [this](const std::string& script) -> std::optional<EvalResult> {
      scripts.push_back(script);
      // The press is recognised by the whole text of its script and tested first, so that a later
      // marker occurring inside that text cannot send it to the wrong branch.
      if (script.find(scripts::vendor::demo_input) != std::string::npos) {
        if (hold_press) return std::nullopt;
        return EvalResult(press_point(script));
      }
      if (script.find("__quorvaneVideoCamera(") != std::string::npos) return EvalResult(camera_answer(script));
      if (script.find(".start(") != std::string::npos) return EvalResult(start);
      if (script.find(".offer(") != std::string::npos) return EvalResult(offer);
      if (script.find(".answer(") != std::string::npos) return EvalResult(R"({"state":"connecting"})");
      if (script.find(".control(") != std::string::npos) return EvalResult(status);
      return EvalResult("null");
    };
  }

  // The camera controller answers each action from its queue, then with `camera`.
  std::string camera_answer(const std::string& script) {
    // 11 is the length of the text searched for, so `at` is the first letter of the action. The
    // request must have "action" as its first member to be found.
    const std::size_t at = script.find("{\"action\":\"") + 11;
    const std::string action = script.substr(at, script.find('"', at) - at);
    asked.push_back(action);
    // An action that no test has queued gets an empty queue here and so the answer in `camera`.
    std::deque<std::string>& queue = camera_answers[action];
    if (queue.empty()) return camera;
    std::string answer = queue.front();
    // The last answer is never removed and repeats for good: a queue of one "wait" means waiting
    // without end.
    if (queue.size() > 1) queue.pop_front();
    return answer;
  }

  // The room's video button where the page script points; a confirmed close only while the controller agrees.
  std::string press_point(const std::string& script) const {
    // Checked before press_reply, so a refused confirmation wins over a reply set by the test.
    if (script.find("confirm_close") != std::string::npos && !confirms) return "null";
    if (press_reply) return *press_reply;
    const std::string_view text = scripts::vendor::demo_input;
    // Looks just at what follows the script's text, its arguments, so that an action named within
    // the script itself does not count.
    const std::string request = script.substr(script.find(text) + text.size());
    const std::string action =
        request.find(R"("action":"camera_close")") != std::string::npos ? "camera_close" : "camera";
    return R"({"x":200,"y":300,"action":")" + action + "\"}";
  }

  // Counts the button going down and ignores moves and releases, so one click is one entry.
  std::vector<std::string> presses() const {
    std::vector<std::string> made;
    for (const auto& [event, point] : window->mouse_events) {
      if (event == MouseEvent::pressed) made.push_back(fmt::format("{},{}", point.x, point.y));
    }
    return made;
  }

  // Runs the loop until the open has finished, with all of its waits, and gives its result.
  Result<Json> open(const std::string& session, std::string table = "evo_tbl01") {
    return loop.run(stream_open(context, {.session = session, .table_id = std::move(table), .reveal = false}));
  }

  std::vector<std::string> scripts;
  std::vector<std::string> asked;
  std::map<std::string, std::deque<std::string>> camera_answers;
  bool confirms = true;
  // What the page script answers to a press, in place of the room's button.
  std::optional<std::string> press_reply;
  // Leaves the page's answers to a press unanswered, as a page busy for a moment does.
  bool hold_press = false;
  // Needs no press: with this answer to every camera action an open goes straight on to the
  // stream.
  std::string camera = R"({"action":"ready","tableId":null})";
  std::string start = R"({"state":"starting"})";
  // to_json_text escapes the line breaks of the SDP, which a JSON string may not hold raw.
  std::string offer = R"({"state":"offered","sdp":)" + to_json_text(offer_sdp) + "}";
  std::string status =
      R"({"state":"connected","width":320,"height":180,"sourceKind":"element_capture","qualityApplied":true,"targetHeight":180,"sourcePlaying":true})";
  VideoStreamSessions sessions;
  // Declared after `sessions`, which it is given: members are initialised in the order of their
  // declaration.
  StreamContext context{
      .loop = loop, .live = live, .demo = input, .sessions = sessions, .find_window = [this](std::string_view label) {
        return webview.find_window(label);
      }};
};

// The fixture is not itself a test, so a test can also build further fixtures of its own, one for
// each case.
class StreamOpenTest : public StreamFixture, public testing::Test {};

TEST_F(StreamOpenTest, OpensThreeAndRefusesAFourth) {
  for (int index = 0; index < 3; ++index) {
    const Result<Json> opened = open(session_id(index));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ((*opened)["sdp"], offer_sdp);
  }
  EXPECT_EQ(open(session_id(3)).error(), "video_stream_limit");
}

// A reason in the start reply is passed on for "video_source_not_ready", while "video_copy_closed"
// becomes the general "video_stream_unavailable". A reply with a member too many is invalid, even
// where the rest reads well.
TEST_F(StreamOpenTest, AFailedOpenGivesItsErrorAndFreesItsSlot) {
  const std::vector<std::pair<std::function<void(StreamFixture&)>, std::string>> cases = {
      {[](StreamFixture& f) { f.offer = R"({"state":"offered","sdp":"v=0\r\nm=audio 9 x\r\n"})"; },
       "video_offer_invalid"},
      {[](StreamFixture& f) { f.offer = R"({"state":"offered","sdp":null,"extra":1})"; }, "video_offer_reply_invalid"},
      {[](StreamFixture& f) { f.start = R"({"state":"error","reason":"video_copy_closed"})"; },
       "video_stream_unavailable"},
      {[](StreamFixture& f) { f.start = R"({"state":"error","reason":"video_source_not_ready"})"; },
       "video_source_not_ready"},
      {[](StreamFixture& f) { f.camera = R"({"action":"ready","tableId":null,"x":1})"; }, "video_start_reply_invalid"},
  };
  int index = 0;
  for (const auto& [change, code] : cases) {
    // A new fixture for each case, so that no session, retired id or changed answer carries over
    // to the next.
    StreamFixture fixture;
    change(fixture);
    EXPECT_EQ(fixture.open(session_id(++index)).error(), code);
    EXPECT_EQ(fixture.sessions.size(), 0u) << code;
    EXPECT_EQ(fixture.open(session_id(index)).error(), "video_stream_unavailable") << "the failed id stays retired";
  }
  // A table id in the session's place, then a table id with nothing after its prefix.
  EXPECT_EQ(open("evo_tbl01").error(), "video_invalid_request");
  EXPECT_EQ(open(session_id(1), "evo_").error(), "video_invalid_request");
}

TEST_F(StreamOpenTest, StatusIsReadStrictlyAndAnEndedCopyEndsTheSession) {
  ASSERT_TRUE(open(session_id(1)));
  const auto control = [&] {
    return loop.run(stream_status(context, session_id(1), {.visible = true, .tile_height = 180}));
  };
  const Result<StreamStatus> connected = control();
  ASSERT_TRUE(connected) << connected.error();
  EXPECT_EQ(connected->target_height, 180u);
  // The result's members come in their declared order, every one of them there.
  EXPECT_EQ(record_text(*connected),
            R"({"state":"connected","reason":null,"width":320,"height":180,"sourceKind":"element_capture",)"
            R"("qualityApplied":true,"targetHeight":180,"sourcePlaying":true,"metrics":null})");
  // Each case below changes one member of this good reply, so a refusal can be put down to that
  // member alone.
  const Json good = Json::parse(status);
  const std::vector<std::pair<std::string, Json>> breaks = {{"targetHeight", 2161},
                                                            {"width", 16385},
                                                            {"height", 1.5},
                                                            {"reason", "video_copy_close"},
                                                            {"extra", 1},
                                                            {"metrics", {{"codec", "video/vp8"}}},
                                                            {"metrics", {{"appliedFps", 0}}},
                                                            {"metrics", {{"hostCpuPercent", 100.5}}}};
  for (const auto& [key, value] : breaks) {
    Json broken = good;
    broken[key] = value;
    status = to_json_text(broken);
    // An unreadable reply does not end the session: the same one is asked again for each case and
    // still answers afterwards.
    EXPECT_EQ(control().error(), "video_control_reply_invalid") << status;
  }
  status =
      R"({"state":"ended","reason":"video_source_stalled","width":0,"height":0,"sourceKind":"none","qualityApplied":false,"targetHeight":0,"sourcePlaying":false,"metrics":null})";
  // The reply that reports the end is itself delivered; only the next request finds the session
  // gone.
  ASSERT_TRUE(control());
  EXPECT_EQ(control().error(), "video_session_expired");
}

TEST_F(StreamOpenTest, StreamsEndWhenTheVendorPageGoes) {
  ASSERT_TRUE(open(session_id(1)));
  // Stops all streams with one script and forgets their ids without retiring them, so the same id
  // can open again at once.
  stop_video_streams(context);
  EXPECT_EQ(sessions.size(), 0u);
  EXPECT_NE(scripts.back().find("stopAll()"), std::string::npos);
  EXPECT_TRUE(open(session_id(1))) << "no id was retired";
  // After the page has navigated, a session opened on it counts as expired, though nobody stopped
  // it.
  live.mark_navigated();
  EXPECT_EQ(loop.run(stream_status(context, session_id(1), {.visible = true, .tile_height = 1})).error(),
            "video_session_expired");
}

class CameraTest : public StreamFixture, public testing::Test {
 protected:
  CameraTest() {
    // Keeps each failure as "flow/stage/reason", so that a test can compare the whole list, and an
    // empty list means that nothing failed.
    context.reports.failure = [this](std::string_view flow, std::string_view stage, std::string_view reason,
                                     FailureFields) {
      camera_failures.push_back(fmt::format("{}/{}/{}", flow, stage, reason));
    };
  }

  long count(std::string_view action) const { return std::ranges::count(asked, std::string(action)); }

  std::vector<std::string> camera_failures;
};

TEST_F(CameraTest, ARevealBringsTheVendorWindowForwardAndARefusedRequestEndsTheOpenWithItsCause) {
  const auto open_revealed = [&](int index) {
    return loop.run(stream_open(context, {.session = session_id(index), .table_id = "evo_tbl01", .reveal = true}));
  };
  window->set_state(WindowState::minimized);
  ASSERT_TRUE(open_revealed(1));
  EXPECT_EQ(window->requests, (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_EQ(window->shape.state, WindowState::normal);
  const std::vector<std::string> requests = {"unminimize", "show", "focus"};
  // The requests are refused in turn, and each refusal must end the sequence: with "show" refused,
  // "unminimize" and "show" were made and "focus" was not. The window is already normal by now,
  // yet "unminimize" is still asked for first.
  for (std::size_t refused = 0; refused < requests.size(); ++refused) {
    window->requests.clear();
    window->refused_requests = {requests[refused]};
    camera_failures.clear();
    // Session 1 is still open, so the ids go on from 2; an id that failed could not be used again.
    EXPECT_EQ(open_revealed(static_cast<int>(refused) + 2).error(), "video_stream_unavailable");
    EXPECT_EQ(camera_failures, std::vector<std::string>{"video_stream/open/reveal_" + requests[refused]});
    EXPECT_EQ(window->requests.size(), refused + 1) << "no request after the refused one";
  }
}

TEST_F(CameraTest, OpensTheCameraWithOneClickAndWaitsForItsPlayer) {
  // "open" asks for one press on the room's video button. After it "opened" is asked until the
  // answer is "owned", here on the third round.
  camera_answers["acquire"] = {R"({"action":"open","tableId":"evo_tbl01"})"};
  camera_answers["opened"] = {R"({"action":"wait","tableId":"evo_tbl01"})",
                              R"({"action":"wait","tableId":"evo_tbl01"})",
                              R"({"action":"owned","tableId":"evo_tbl01"})"};
  camera_answers["opened"].push_back(R"({"action":"owned","tableId":"evo_tbl01"})");
  const Result<Json> opened = open(session_id(1));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(camera_failures.empty());
  EXPECT_EQ(presses(), std::vector<std::string>{"200,300"});
  EXPECT_EQ(count("opened"), 3);
  EXPECT_EQ(count("abort"), 0);
}

TEST_F(CameraTest, GivesUpWaitingAtTheDeadline) {
  // Acquire answered "wait": rounds 250 ms apart until the 6 s deadline, and nothing pressed.
  camera_answers["acquire"] = {R"({"action":"wait","tableId":"evo_tbl01"})"};
  const Instant started = loop.now();
  EXPECT_EQ(open(session_id(1)).error(), "video_source_not_ready");
  // 6 s hold 24 pauses of 250 ms, and the first round comes before any pause: 25 rounds.
  EXPECT_EQ(count("acquire"), 25);
  EXPECT_EQ(loop.now() - started, 6s);
  EXPECT_TRUE(presses().empty());
  // Nothing was pressed, so there is nothing to abort; the second half, where a press was made,
  // expects one.
  EXPECT_EQ(count("abort"), 0);
  // "opened" never answered "owned": one abort, then the same code.
  asked.clear();
  camera_answers["acquire"] = {R"({"action":"open","tableId":"evo_tbl01"})"};
  // Any answer but "owned" keeps the wait going, and this one repeats until the deadline.
  camera_answers["opened"] = {R"({"action":"none","tableId":null})"};
  EXPECT_EQ(open(session_id(2)).error(), "video_source_not_ready");
  EXPECT_EQ(count("abort"), 1);
  EXPECT_EQ(presses().size(), 1u);
}

TEST_F(CameraTest, AStalledCameraIsClosedOnTheControllersWordAndOpenedAgainOnceItsPlayerHasGone) {
  // "restart" leads to a press that closes the camera, rounds of "reopened" until the answer is
  // "open", and a second press that opens it again.
  camera_answers["repair"] = {R"({"action":"restart","tableId":"evo_tbl01"})"};
  // The old player lingers for two rounds; the open then answered is not compared with the room.
  camera_answers["reopened"] = {R"({"action":"wait","tableId":"evo_tbl01"})",
                                R"({"action":"wait","tableId":"evo_tbl01"})", R"({"action":"open","tableId":null})"};
  camera_answers["opened"] = {R"({"action":"owned","tableId":"evo_tbl01"})"};
  const Instant started = loop.now();
  ASSERT_TRUE(open(session_id(1)));
  EXPECT_TRUE(camera_failures.empty());
  EXPECT_EQ(presses().size(), 2u);
  EXPECT_EQ(count("reopened"), 3);
  EXPECT_EQ(count("abort"), 0);
  EXPECT_EQ(loop.now() - started, 300ms) << "two pauses of 150 ms";
  // Only the close is confirmed with the controller inside the page.
  std::vector<bool> confirmed;
  for (const std::string& script : scripts) {
    if (script.find(scripts::vendor::demo_input) != std::string::npos) {
      confirmed.push_back(script.find(R"("action":"confirm_close")") != std::string::npos);
    }
  }
  // Four scripts for two presses: the page is asked for the point twice before each click, and
  // both times for a close with "confirm_close".
  EXPECT_EQ(confirmed, (std::vector<bool>{true, true, false, false}));

  // A restart for another room, or a player that never goes: no press for the first, no abort for the second.
  asked.clear();
  window->mouse_events.clear();
  // The open is for evo_tbl01, so a restart named for evo_tbl02 is passed over and the open
  // succeeds without a press.
  camera_answers["repair"] = {R"({"action":"restart","tableId":"evo_tbl02"})"};
  ASSERT_TRUE(open(session_id(2)));
  EXPECT_TRUE(presses().empty());
  camera_answers["repair"] = {R"({"action":"restart","tableId":"evo_tbl01"})"};
  camera_answers["reopened"] = {R"({"action":"wait","tableId":"evo_tbl01"})"};
  EXPECT_EQ(open(session_id(3)).error(), "video_source_not_ready");
  // The one press is the close. The player never goes, so the opening press is not reached.
  EXPECT_EQ(presses().size(), 1u);
  EXPECT_EQ(count("abort"), 0);
}

TEST_F(CameraTest, AFailedPressIsRecordedAndAbortedWhileTheOpenGoesOn) {
  camera_answers["repair"] = {R"({"action":"restart","tableId":"evo_tbl01"})"};
  // The page now answers the confirmed close with null, which is reported as no target.
  confirms = false;
  ASSERT_TRUE(open(session_id(1)));
  EXPECT_EQ(camera_failures, std::vector<std::string>{"video_camera/close/no_target"});
  EXPECT_EQ(count("abort"), 1);
  EXPECT_TRUE(presses().empty());
  // An order holds the demo-input lock: the open press is busy and aborted too.
  camera_failures.clear();
  camera_answers["repair"] = {R"({"action":"none","tableId":null})"};
  camera_answers["acquire"] = {R"({"action":"open","tableId":"evo_tbl01"})"};
  // The permit is held until the end of the test, so the press of this open cannot get the lock.
  const std::optional<Semaphore::Permit> order = input.lock.try_acquire();
  ASSERT_TRUE(open(session_id(2)));
  EXPECT_EQ(camera_failures, std::vector<std::string>{"video_camera/open/busy"});
  // `asked` was not cleared in between, so this counts the abort of each open.
  EXPECT_EQ(count("abort"), 2);
}

// Text that is not an object of exactly x, y and action, with numbers for the point, is reported
// as "parse". A readable answer that cannot be used is "no_target": null, the button of another
// action, or a point too far out. Either way one abort is sent, nothing is clicked and the stream
// still opens.
TEST_F(CameraTest, APressAnswerThatIsNoPointIsUnreadableAndNullOrAWrongPointFindsNoTarget) {
  camera_answers["acquire"] = {R"({"action":"open","tableId":"evo_tbl01"})"};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"42", "parse"},
      {R"("null")", "parse"},
      {R"({"x":200,"y":300})", "parse"},
      {R"({"x":200,"y":300,"action":"camera","z":1})", "parse"},
      {R"({"x":"200","y":300,"action":"camera"})", "parse"},
      {"{", "parse"},
      {"null", "no_target"},
      {R"({"x":200,"y":300,"action":"camera_close"})", "no_target"},
      {R"({"x":10000.5,"y":300,"action":"camera"})", "no_target"},
  };
  for (int index = 0; const auto& [reply, reason] : cases) {
    press_reply = reply;
    camera_failures.clear();
    asked.clear();
    ASSERT_TRUE(open(session_id(++index))) << reply;
    EXPECT_EQ(camera_failures, std::vector<std::string>{"video_camera/open/" + reason}) << reply;
    EXPECT_EQ(count("abort"), 1) << reply;
    // Frees the slot; with three sessions at most, the fourth of the nine cases could not open
    // otherwise.
    stop_stream_session(context, session_id(index));
  }
  EXPECT_TRUE(presses().empty());
}

TEST_F(CameraTest, ClosesEveryCameraLeftAfterStreamsStoppedTogether) {
  for (int index = 1; index <= 3; ++index) ASSERT_TRUE(open(session_id(index)));
  camera_answers["close"] = {R"({"action":"close","tableId":"evo_tbl01"})"};
  asked.clear();
  for (int index = 1; index <= 3; ++index) stop_stream_session(context, session_id(index));
  // "release" is sent as each stream stops; the close itself comes about 20 s later, after the 19
  // s and before the 20.1 s checked below.
  EXPECT_EQ(count("release"), 3);
  loop.advance(19s);
  EXPECT_EQ(count("close"), 0);
  // The first press takes its time on the page; the others wait for it instead of finding the lock held.
  hold_press = true;
  loop.advance(1100ms);
  // All three closes are due, but the first still waits for the page's answer to its press, so the
  // others have not asked yet.
  EXPECT_EQ(count("close"), 1);
  // Must come before the late answer: the page is asked for the point a second time, and that
  // question has to be answered at once.
  hold_press = false;
  window->answer_late(EvalResult(R"({"x":200,"y":300,"action":"camera_close"})"));
  loop.advance(2s);
  EXPECT_EQ(count("close"), 3);
  EXPECT_EQ(presses().size(), 3u) << "each stopped stream closes its own camera, one after another";
  EXPECT_EQ(count("closed"), 3);
  EXPECT_EQ(count("abort"), 0);
}

TEST_F(CameraTest, TheCloseTaskLeavesAnotherWindowAndAHeldLockAlone) {
  ASSERT_TRUE(open(session_id(1)));
  ASSERT_TRUE(open(session_id(2)));
  camera_answers["close"] = {R"({"action":"close","tableId":"evo_tbl01"})"};
  stop_stream_session(context, session_id(1));
  live.mark_navigated();
  // Taken after the stop, whose own script must not count.
  const std::size_t before = scripts.size();
  loop.advance(21s);
  EXPECT_EQ(scripts.size(), before) << "the window changed: no script at all";
  // The lock held by an order when the press starts: "abort" at once, with the room.
  live.mark_open();
  ASSERT_TRUE(open(session_id(3)));
  stop_stream_session(context, session_id(3));
  const std::optional<Semaphore::Permit> order = input.lock.try_acquire();
  loop.advance(21s);
  EXPECT_TRUE(presses().empty());
  // The abort names the session and the room, so that the controller can tell which close was
  // given up.
  EXPECT_NE(scripts.back().find(R"({"action":"abort","session":")" + session_id(3) + R"(","tableId":"evo_tbl01"})"),
            std::string::npos);
  // A close answered with a room that is not an Evolution table presses nothing and sends nothing more.
  camera_answers["close"] = {R"({"action":"close","tableId":"spd_12"})"};
  ASSERT_TRUE(open(session_id(4)));
  stop_stream_session(context, session_id(4));
  // Cleared after the stop, so its "release" is not in the list compared below.
  asked.clear();
  loop.advance(21s);
  EXPECT_EQ(asked, std::vector<std::string>{"close"});
}

TEST_F(StreamOpenTest, AnAnswerIsTakenOnceAndAFailedOneEndsTheSession) {
  ASSERT_TRUE(open(session_id(1)));
  const auto answer = [&](const std::string& session) {
    return loop.run(stream_answer(context, session, offer_sdp, nullptr));
  };
  ASSERT_TRUE(answer(session_id(1)));
  // A session takes one answer; a second is refused without disturbing the first.
  EXPECT_EQ(answer(session_id(1)).error(), "video_stream_unavailable");
  EXPECT_EQ(sessions.size(), 1u) << "the first answer stands";
  // The SDP is checked before the session's state: this session has already been answered, yet the
  // error is about the request.
  EXPECT_EQ(loop.run(stream_answer(context, session_id(1), "v=0\r\nm=audio 9 x\r\n", nullptr)).error(),
            "video_invalid_request");
  ASSERT_TRUE(open(session_id(2)));
  // Replaced only once the open is through, so that just the answer meets the ended copy.
  window->page = [](const std::string&) -> std::optional<EvalResult> { return EvalResult(R"({"state":"ended"})"); };
  EXPECT_EQ(answer(session_id(2)).error(), "video_stream_unavailable");
  EXPECT_EQ(sessions.find(session_id(2)), nullptr) << "stopped, and its id retired";
  // An id never opened is "expired", unlike a known session that cannot take an answer.
  EXPECT_EQ(answer(session_id(9)).error(), "video_session_expired");
}

}  // namespace
}  // namespace quorvane
