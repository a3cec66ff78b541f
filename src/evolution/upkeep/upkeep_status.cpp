#include "evolution/upkeep/upkeep_status.h"

#include "evolution/input/page_script.h"
#include "evolution/input/room_probe.h"
#include "webview/evaluation.h"

namespace quorvane {
namespace {

constexpr std::size_t upkeep_cap_bytes = 4096;
constexpr std::size_t upkeep_depth = 4;
constexpr std::string_view upkeep_script =
    "(function(){try{var s=window.__quorvaneDemoUpkeepStatus;return typeof s==='string'&&s.length<4000?s:'null'}"
    "catch(_){return 'null'}})()";

std::optional<std::optional<Upkeep>> decode_direct(std::string_view text) {
  const auto read = parse_json_strict(text, upkeep_depth);
  if (!read) return std::nullopt;
  if (read->is_null()) return std::optional<Upkeep>();
  if (!read->is_object() && !read->is_array()) return std::nullopt;
  std::optional<Upkeep> status = read_record_or_array<Upkeep>(text, 0, upkeep_depth);
  if (!status) return std::nullopt;
  return status;
}

}  // namespace

std::optional<std::optional<Upkeep>> decode_upkeep_reply(std::string_view reply) {
  if (auto direct = decode_direct(reply)) return direct;
  const auto quoted = parse_json_strict(reply, 1);
  if (!quoted || !quoted->is_string()) return std::nullopt;
  return decode_direct(quoted->get_ref<const std::string&>());
}

Task<std::optional<Upkeep>> read_upkeep_status(EventLoop& loop, Window& window, const InputReports& reports) {
  const EvalResult reply = co_await eval_with_callback(loop, window, std::string(upkeep_script), upkeep_cap_bytes);
  if (!reply) {
    reports.record_failure("evo_upkeep", "read", eval_failure_reason(reply.error()));
    co_return std::nullopt;
  }
  std::optional<std::optional<Upkeep>> decoded = decode_upkeep_reply(*reply);
  if (!decoded) {
    reports.record_failure("evo_upkeep", "read", "decode", {{"bytes", static_cast<std::int64_t>(reply->size())}});
    co_return std::nullopt;
  }
  co_return std::move(*decoded);
}

std::string optional_ms_text(std::optional<std::uint64_t> value) { return value ? std::to_string(*value) : "-"; }

}  // namespace quorvane
