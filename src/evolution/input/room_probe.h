#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/event_loop.h"
#include "base/record.h"
#include "webview/window.h"

namespace quorvane {

// One reading of one room of the multiplay page, as the page script reports it.
struct RoomProbe {
  std::string action;
  // Exactly one row of the room list carries the table id.
  bool found = false;
  // An open menu covers the rooms.
  bool menu_open = false;
  std::optional<std::int64_t> selected;
  std::vector<std::int64_t> chips;
  // The chip tray is open.
  bool revolver = false;
  std::optional<std::int64_t> seconds;
  std::uint32_t cards = 0;
  std::optional<std::int64_t> min;
  std::optional<std::int64_t> max;
  std::optional<std::int64_t> player;
  std::optional<std::int64_t> banker;
  std::optional<std::int64_t> wallet;
  std::optional<std::string> name;
  // Only when a side was asked: why that side's spot gives no point, "ok" when it would.
  std::optional<std::string> spot;
  // "%H:%M:%S", only when the page shows a valid time.
  std::optional<std::string> clock;

  // The stake on "Player" or "Banker".
  std::optional<std::int64_t> stake_on(std::string_view side) const { return side == "Player" ? player : banker; }

  static constexpr auto fields() {
    return std::tuple{field("action", &RoomProbe::action),
                      field("found", &RoomProbe::found),
                      field("menuOpen", &RoomProbe::menu_open),
                      field("selected", &RoomProbe::selected),
                      field("chips", &RoomProbe::chips),
                      field("revolver", &RoomProbe::revolver),
                      field("seconds", &RoomProbe::seconds),
                      field("cards", &RoomProbe::cards),
                      field("min", &RoomProbe::min),
                      field("max", &RoomProbe::max),
                      field("player", &RoomProbe::player),
                      field("banker", &RoomProbe::banker),
                      field("wallet", &RoomProbe::wallet),
                      field("name", &RoomProbe::name),
                      field("spot", &RoomProbe::spot),
                      field("clock", &RoomProbe::clock)};
  }
};

// Why a reading could not be had: `code` for the order path, `why` for the logs.
struct ProbeFailure {
  std::string code;
  std::string why;
  bool operator==(const ProbeFailure&) const = default;
};

// A page reply read as a record, or as the array of its values in the order of its fields.
std::optional<RoomProbe> read_room_probe(std::string_view reply);

// Reads one room through the page script; `side` ("Player" or "Banker") asks for that spot's state too.
Task<Result<RoomProbe, ProbeFailure>> probe_room(EventLoop& loop, Window& window, std::string_view table_id,
                                                 std::optional<std::string_view> side = std::nullopt);

// Reads `reply` as a record of `T`, or as the array of its values in the order of the record's fields (with
// `min_items` or more of them). A repeated key or anything after the value fails.
template <typename T>
std::optional<T> read_record_or_array(std::string_view reply, std::size_t min_items, std::size_t depth) {
  const auto read = parse_json_strict(reply, depth);
  if (!read) return std::nullopt;
  Json object = *read;
  if (read->is_array()) {
    constexpr std::size_t count = std::tuple_size_v<decltype(T::fields())>;
    if (read->size() < min_items || read->size() > count) return std::nullopt;
    object = Json::object();
    std::size_t index = 0;
    std::apply(
        [&](const auto&... entry) {
          ((index < read->size() ? (void)(object[entry.key] = (*read)[index]) : (void)0, ++index), ...);
        },
        T::fields());
  }
  if (!object.is_object()) return std::nullopt;
  Result<T> record = read_json<T>(object);
  if (!record) return std::nullopt;
  return std::move(*record);
}

}  // namespace quorvane
