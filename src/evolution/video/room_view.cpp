#include "evolution/video/room_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "base/text.h"
#include "evolution/input/pending_orders.h"

namespace quorvane {
namespace {

constexpr std::size_t rooms_max = 20;
constexpr std::size_t name_max_characters = 60;
constexpr std::uint32_t side_max_pixels = 16'384;
constexpr double time_max_seconds = 1'000'000'000;
constexpr double buffered_max_seconds = 3'600;
constexpr std::uint32_t frames_max = 1'000'000'000;

constexpr std::array reasons = {
    view_reason::rooms_observed,    view_reason::unavailable,   view_reason::busy,
    view_reason::invalid_request,   view_reason::table_focused, view_reason::table_offscreen,
    view_reason::table_unavailable, view_reason::seek_more};
constexpr std::array statuses = {"ready", "ended", "error", "paused", "buffering", "playing", "stalled"};
constexpr std::array source_kinds = {"unknown", "media_stream", "media_source"};

template <std::size_t count>
bool is_one_of(const std::array<std::string_view, count>& words, std::string_view word) {
  return std::ranges::find(words, word) != words.end();
}
template <std::size_t count>
bool is_one_of(const std::array<const char*, count>& words, std::string_view word) {
  return std::ranges::any_of(words, [&](const char* known) { return word == known; });
}

bool is_valid_media(const RoomMedia& media) {
  const bool seconds_ok =
      std::isfinite(media.current_time) && media.current_time >= 0 && media.current_time <= time_max_seconds;
  const bool buffered_ok =
      !media.buffered_seconds || (std::isfinite(*media.buffered_seconds) && *media.buffered_seconds >= 0 &&
                                  *media.buffered_seconds <= buffered_max_seconds);
  const bool frames_ok = !media.total_frames || *media.total_frames <= frames_max;
  const bool dropped_ok = !media.dropped_frames || (media.total_frames && *media.dropped_frames <= *media.total_frames);
  return media.ready_state <= 4 && seconds_ok && media.width <= side_max_pixels && media.height <= side_max_pixels &&
         (!media.error_code || *media.error_code <= 4) && is_one_of(statuses, media.status) &&
         is_one_of(source_kinds, media.source_kind) && buffered_ok && frames_ok && dropped_ok;
}

bool is_valid_name(std::string_view name) {
  if (!is_valid_utf8(name)) return false;
  const std::size_t characters = count_characters(name);
  return characters >= 1 && characters <= name_max_characters && !has_control_character(name);
}

bool is_valid_view(const RoomView& view) {
  if (view.rooms.size() > rooms_max || !is_one_of(reasons, view.reason)) return false;
  std::set<std::string_view> seen;
  for (const ViewRoom& room : view.rooms) {
    if (!is_evolution_table_id(room.table_id) || !seen.insert(room.table_id).second) return false;
    if (!is_valid_name(room.name)) return false;
    if (room.media && !is_valid_media(*room.media)) return false;
  }
  return true;
}

// The view, its rooms and their media each as an object, whichever of the two forms the page wrote them in.
Json view_as_objects(const Json& reply) {
  Json view = array_as_object<RoomView>(reply);
  if (!view.is_object()) return view;
  const auto rooms = view.find("rooms");
  if (rooms == view.end() || !rooms->is_array()) return view;
  for (Json& room : *rooms) {
    room = array_as_object<ViewRoom>(room);
    if (!room.is_object()) continue;
    if (const auto media = room.find("media"); media != room.end()) *media = array_as_object<RoomMedia>(*media);
  }
  return view;
}

}  // namespace

Result<RoomView, ViewReadError> read_room_view(std::string_view reply) {
  const auto json = parse_json_strict(reply, 8);
  if (!json) return fail(ViewReadError::parse);
  const Json shaped = view_as_objects(*json);
  if (!shaped.is_object()) return fail(ViewReadError::parse);
  Result<RoomView> view = read_json<RoomView>(shaped);
  if (!view) return fail(ViewReadError::parse);
  if (!is_valid_view(*view)) return fail(ViewReadError::invalid);
  return std::move(*view);
}

Json write_room_view(const RoomView& view) { return write_json(view); }

}  // namespace quorvane
