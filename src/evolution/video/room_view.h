#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "base/record.h"
#include "base/result.h"

namespace quorvane {

// The facts of one room's video element on the multiplay sidebar, as the vendor page's mini-player script reads them.
struct RoomMedia {
  bool paused = false;
  bool ended = false;
  std::uint8_t ready_state = 0;
  double current_time = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::uint8_t> error_code;
  std::string status;
  std::string source_kind;
  std::optional<double> buffered_seconds;
  std::optional<std::uint32_t> total_frames;
  std::optional<std::uint32_t> dropped_frames;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("paused", &RoomMedia::paused),
                      field("ended", &RoomMedia::ended),
                      field("readyState", &RoomMedia::ready_state),
                      field("currentTime", &RoomMedia::current_time),
                      field("width", &RoomMedia::width),
                      field("height", &RoomMedia::height),
                      field("errorCode", &RoomMedia::error_code),
                      field("status", &RoomMedia::status),
                      field("sourceKind", &RoomMedia::source_kind),
                      field("bufferedSeconds", &RoomMedia::buffered_seconds),
                      field("totalFrames", &RoomMedia::total_frames),
                      field("droppedFrames", &RoomMedia::dropped_frames)};
  }
};

struct ViewRoom {
  std::string table_id;
  std::string name;
  std::optional<RoomMedia> media;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("tableId", &ViewRoom::table_id), field("name", &ViewRoom::name),
                      field("media", &ViewRoom::media)};
  }
};

// The page's answer to a list, focus or reveal request; every command of the room video view returns one.
struct RoomView {
  bool available = false;
  std::vector<ViewRoom> rooms;
  bool focused = false;
  std::string reason;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("available", &RoomView::available, Presence::required),
                      field("rooms", &RoomView::rooms, Presence::required),
                      field("focused", &RoomView::focused, Presence::required),
                      field("reason", &RoomView::reason, Presence::required)};
  }
};

namespace view_reason {
inline constexpr std::string_view rooms_observed = "video_rooms_observed";
inline constexpr std::string_view unavailable = "video_view_unavailable";
inline constexpr std::string_view busy = "video_view_busy";
inline constexpr std::string_view invalid_request = "invalid_request";
inline constexpr std::string_view table_focused = "video_table_focused";
inline constexpr std::string_view table_offscreen = "video_table_offscreen";
inline constexpr std::string_view table_unavailable = "video_table_unavailable";
inline constexpr std::string_view seek_more = "video_seek_more";
}  // namespace view_reason

enum class ViewReadError { parse, invalid };

constexpr auto enum_names(ViewReadError) { return std::array{"parse", "invalid"}; }

// Reads the reply text strictly: the object itself with exactly its keys, every value of its type ("parse"), then
// every range of the view ("invalid"): at most 20 rooms, one of the eight reasons, unique well-formed table ids, names
// of 1 to 60 characters without control characters, and the bounds of each media reading.
Result<RoomView, ViewReadError> read_room_view(std::string_view reply);

// The view as the commands return it: every key present, absent values as null.
Json write_room_view(const RoomView& view);

}  // namespace quorvane
