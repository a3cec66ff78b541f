#include "evolution/video/room_view.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

Json media() {
  return {{"paused", false},   {"ended", false},    {"readyState", 4},     {"currentTime", 1.5},
          {"width", 320},      {"height", 180},     {"status", "playing"}, {"sourceKind", "media_stream"},
          {"totalFrames", 10}, {"droppedFrames", 1}};
}

Json view_with(Json room) {
  return {{"available", true},
          {"rooms", Json::array({std::move(room)})},
          {"focused", false},
          {"reason", "video_rooms_observed"}};
}

Json room_with(const std::string& key, Json value) {
  Json room = {{"tableId", "evo_tbl01"}, {"name", "코리안 스피드 바카라 A"}, {"media", media()}};
  if (key.starts_with("media.")) {
    room["media"][key.substr(6)] = std::move(value);
  } else {
    room[key] = std::move(value);
  }
  return room;
}

std::string outcome(const Json& view) {
  const auto read = read_room_view(to_json_text(view));
  return read ? "ok" : std::string(name_of(read.error()));
}

TEST(RoomViewTest, ReadsTheViewStrictlyThenItsRanges) {
  const std::vector<std::tuple<std::string, Json, std::string>> cases = {
      {"name",
       "가나다라마바사아자차가나다라마바사아자차가나다라마바사아자차가나다라마바사아자차가나다라마바사아자차가나다라마"
       "바사아자차",
       "ok"},
      {"media", nullptr, "ok"},
      {"media.totalFrames", nullptr, "invalid"},
      {"media.droppedFrames", 11, "invalid"},
      {"media.readyState", 5, "invalid"},
      {"media.readyState", 2.5, "parse"},
      {"media.width", 16385, "invalid"},
      {"media.errorCode", 5, "invalid"},
      {"media.currentTime", -1, "invalid"},
      {"media.bufferedSeconds", 3601, "invalid"},
      {"media.status", "loading", "invalid"},
      {"name", std::string(61, 'a'), "invalid"},
      {"name", "a\tb", "invalid"},
      {"name", "", "invalid"},
      {"tableId", "evo_", "invalid"},
      {"extra", 1, "parse"},
  };
  for (const auto& [key, value, expected] : cases)
    EXPECT_EQ(outcome(view_with(room_with(key, value))), expected) << key;

  Json two = view_with(room_with("name", "a"));
  two["rooms"].push_back(two["rooms"][0]);
  EXPECT_EQ(outcome(two), "invalid") << "a repeated table id";
  Json many = view_with(room_with("name", "a"));
  many["rooms"] = Json::array();
  for (int index = 0; index < 21; ++index)
    many["rooms"].push_back(room_with("tableId", "evo_t" + std::to_string(index)));
  EXPECT_EQ(outcome(many), "invalid");
  Json no_focus = view_with(room_with("name", "a"));
  no_focus.erase("focused");
  EXPECT_EQ(outcome(no_focus), "parse");
  EXPECT_FALSE(read_room_view("null"));
  EXPECT_FALSE(read_room_view(to_json_text(to_json_text(view_with(room_with("name", "a"))))));
}

// The page reads the view as written: every member in its declared order, an absent one as null.
TEST(RoomViewTest, WritesEveryMemberInItsDeclaredOrder) {
  Json view = view_with(room_with("media.currentTime", 0.1));
  Json bare = room_with("tableId", "evo_bare");
  bare["media"] = nullptr;
  view["rooms"].push_back(bare);
  Json sparse = room_with("tableId", "evo_sparse");
  for (const char* key : {"totalFrames", "droppedFrames"}) sparse["media"].erase(key);
  view["rooms"].push_back(sparse);
  const auto read = read_room_view(to_json_text(view));
  ASSERT_TRUE(read);
  const std::string media_head = R"("media":{"paused":false,"ended":false,"readyState":4,)";
  EXPECT_EQ(record_text(*read),
            R"({"available":true,"rooms":[{"tableId":"evo_tbl01","name":"코리안 스피드 바카라 A",)" + media_head +
                R"("currentTime":0.1,"width":320,"height":180,"errorCode":null,"status":"playing",)"
                R"("sourceKind":"media_stream","bufferedSeconds":null,"totalFrames":10,"droppedFrames":1}},)"
                R"({"tableId":"evo_bare","name":"코리안 스피드 바카라 A","media":null},)"
                R"({"tableId":"evo_sparse","name":"코리안 스피드 바카라 A",)" +
                media_head +
                R"("currentTime":1.5,"width":320,"height":180,"errorCode":null,"status":"playing",)"
                R"("sourceKind":"media_stream","bufferedSeconds":null,"totalFrames":null,"droppedFrames":null}}],)"
                R"("focused":false,"reason":"video_rooms_observed"})");
}

TEST(RoomViewTest, ReadsTheArrayFormInFieldOrderAsTheObjectForm) {
  const Json as_array = Json::array(
      {true,
       Json::array({Json::array(
           {"evo_tbl01", "코리안 스피드 바카라 A",
            Json::array({false, false, 4, 1.5, 320, 180, nullptr, "playing", "media_stream", nullptr, 10, 1})})}),
       false, "video_rooms_observed"});
  const auto read = read_room_view(to_json_text(as_array));
  ASSERT_TRUE(read);
  EXPECT_EQ(write_room_view(*read),
            write_room_view(*read_room_view(to_json_text(view_with(room_with("name", "코리안 스피드 바카라 A"))))));
  Json short_media = as_array;
  short_media[1][0][2].erase(11);
  EXPECT_EQ(outcome(short_media), "parse");
}

}  // namespace
}  // namespace quorvane
