/*
 * Asks the page script for the state of one room and turns the reply into a checked record. A
 * failed evaluation becomes an input failure, while an unreadable or mismatched reply makes the
 * room unavailable.
 */
#include "evolution/input/room_probe.h"

#include "evolution/input/demo_input.h"
#include "evolution/input/page_script.h"
#include "webview/evaluation.h"

namespace quorvane {
namespace {

constexpr std::size_t probe_cap_bytes = 4096;
// RoomProbe has sixteen fields, so an array reply must carry exactly sixteen values: fewer fall
// below this minimum and more exceed the field count.
constexpr std::size_t probe_fields = 16;
constexpr std::size_t probe_depth = 3;

}  // namespace

std::optional<RoomProbe> read_room_probe(std::string_view reply) {
  return read_record_or_array<RoomProbe>(reply, probe_fields, probe_depth);
}

Task<Result<RoomProbe, ProbeFailure>> probe_room(EventLoop& loop, Window& window, std::string_view table_id,
                                                 std::optional<std::string_view> side) {
  Json request = {{"action", "evo_probe"}, {"tableId", table_id}};
  if (side) request["side"] = *side;
  const EvalResult reply = co_await eval_with_callback(loop, window, demo_input_script(request), probe_cap_bytes);
  if (!reply)
    co_return fail(ProbeFailure{std::string(evo_code::input_unavailable), std::string(name_of(reply.error()))});
  std::optional<RoomProbe> probe = read_room_probe(*reply);
  if (!probe) co_return fail(ProbeFailure{std::string(evo_code::room_unavailable), "probe_parse"});
  // The echoed action shows that the reply answers this request and not another one of the page
  // script.
  if (probe->action != "evo_probe")
    co_return fail(ProbeFailure{std::string(evo_code::room_unavailable), "probe_action"});
  co_return std::move(*probe);
}

}  // namespace quorvane
