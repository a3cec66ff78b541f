#include <gtest/gtest.h>

#include "evolution/testing/fake_multiplay.h"
#include "video_stream/stream_commands.h"
#include "video_stream/stream_words.h"

namespace quorvane {
namespace {

constexpr std::string_view first_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string offer_sdp = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n";

std::string session_id(int index) { return fmt::format("0f8fad5b-d9cb-469f-a165-{:012x}", index); }

TEST(StreamWordsTest, SessionIdsAndOffersAreReadStrictly) {
  EXPECT_TRUE(is_canonical_session_id(first_id));
  EXPECT_FALSE(is_canonical_session_id("0F8FAD5B-D9CB-469F-A165-70867728950E"));
  EXPECT_FALSE(is_canonical_session_id("0f8fad5bd9cb469fa16570867728950e"));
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
  for (const auto& [sdp, valid] : cases) EXPECT_EQ(check_video_sdp(sdp), valid) << sdp.substr(0, 40);
  EXPECT_TRUE(reason_ok("video_connection_timeout"));
  EXPECT_FALSE(reason_ok("Video_copy_closed"));
  EXPECT_EQ(stream_outcome("video_invalid_request"), "unclassified");
}

TEST(StreamSessionsTest, HoldsThreeRetiresStopsAndDropsTheIdleAndTheOld) {
  VideoStreamSessions sessions;
  const Instant start{};
  for (int index = 0; index < 3; ++index)
    EXPECT_TRUE(sessions.register_session(session_id(index), 1, true, false, start));
  EXPECT_EQ(sessions.register_session(session_id(3), 1, true, false, start).error(), "video_stream_limit");
  EXPECT_EQ(sessions.register_session(session_id(0), 1, true, false, start).error(), "video_stream_limit");
  // A stopped id stays out for 90 s; its slot is free at once.
  sessions.retire(session_id(0), start + 10s);
  EXPECT_EQ(sessions.register_session(session_id(0), 1, true, false, start + 40s).error(), "video_stream_unavailable");
  EXPECT_TRUE(sessions.register_session(session_id(3), 1, true, false, start + 40s));
  EXPECT_TRUE(sessions.register_session(session_id(0), 1, true, false, start + 100s))
      << "90 s after its stop, and the two left idle since the start are dropped";
  // A new epoch drops every session of the old one.
  EXPECT_TRUE(sessions.register_session(session_id(9), 2, true, false, start + 101s));
  EXPECT_EQ(sessions.size(), 1u);
  for (int index = 0; index < 65; ++index) sessions.retire(session_id(100 + index), start + 200s + index * 1ms);
  EXPECT_EQ(sessions.retired_count(), 64u);
}

// The vendor page's video source and camera, played by the test.
struct StreamFixture : InputFixture {
  StreamFixture() {
    live.mark_opening();
    live.mark_open();
    window->page = [this](const std::string& script) -> std::optional<EvalResult> {
      scripts.push_back(script);
      if (script.find("__quorvaneVideoCamera(") != std::string::npos &&
          script.find("confirm_close") == std::string::npos) {
        return EvalResult(camera);
      }
      if (script.find(".start(") != std::string::npos) return EvalResult(start);
      if (script.find(".offer(") != std::string::npos) return EvalResult(offer);
      if (script.find(".answer(") != std::string::npos) return EvalResult(R"({"state":"connecting"})");
      if (script.find(".control(") != std::string::npos) return EvalResult(status);
      return EvalResult("null");
    };
  }

  Result<Json> open(const std::string& session, std::string table = "evo_tbl01") {
    return loop.run(stream_open(context, {.session = session, .table_id = std::move(table), .reveal = false}));
  }

  std::vector<std::string> scripts;
  std::string camera = R"({"action":"ready","tableId":null})";
  std::string start = R"({"state":"starting"})";
  std::string offer = R"({"state":"offered","sdp":)" + to_json_text(offer_sdp) + "}";
  std::string status =
      R"({"state":"connected","width":320,"height":180,"sourceKind":"element_capture","qualityApplied":true,"targetHeight":180,"sourcePlaying":true})";
  VideoStreamSessions sessions;
  StreamContext context{
      .loop = loop, .live = live, .demo = input, .sessions = sessions, .find_window = [this](std::string_view label) {
        return webview.find_window(label);
      }};
};

class StreamOpenTest : public StreamFixture, public testing::Test {};

TEST_F(StreamOpenTest, OpensThreeAndRefusesAFourth) {
  for (int index = 0; index < 3; ++index) {
    const Result<Json> opened = open(session_id(index));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ((*opened)["sdp"], offer_sdp);
  }
  EXPECT_EQ(open(session_id(3)).error(), "video_stream_limit");
}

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
    StreamFixture fixture;
    change(fixture);
    EXPECT_EQ(fixture.open(session_id(++index)).error(), code);
    EXPECT_EQ(fixture.sessions.size(), 0u) << code;
    EXPECT_EQ(fixture.open(session_id(index)).error(), "video_stream_unavailable") << "the failed id stays retired";
  }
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
    EXPECT_EQ(control().error(), "video_control_reply_invalid") << status;
  }
  status =
      R"({"state":"ended","reason":"video_source_stalled","width":0,"height":0,"sourceKind":"none","qualityApplied":false,"targetHeight":0,"sourcePlaying":false,"metrics":null})";
  ASSERT_TRUE(control());
  EXPECT_EQ(control().error(), "video_session_expired");
}

TEST_F(StreamOpenTest, StreamsEndWhenTheVendorPageGoes) {
  ASSERT_TRUE(open(session_id(1)));
  stop_video_streams(context);
  EXPECT_EQ(sessions.size(), 0u);
  EXPECT_NE(scripts.back().find("stopAll()"), std::string::npos);
  EXPECT_TRUE(open(session_id(1))) << "no id was retired";
  live.mark_navigated();
  EXPECT_EQ(loop.run(stream_status(context, session_id(1), {.visible = true, .tile_height = 1})).error(),
            "video_session_expired");
}

}  // namespace
}  // namespace quorvane
