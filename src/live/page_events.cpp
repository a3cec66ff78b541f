#include "live/page_events.h"

#include "base/text.h"
#include "live/live_manager.h"

namespace quorvane {
namespace {

constexpr std::size_t id_max_bytes = 64;
constexpr std::string_view evolution_prefix = "evo_";

bool is_event_id(const Json& value) {
  const std::optional<std::string_view> text = as_text(value);
  return text && is_identifier(*text, id_max_bytes);
}

bool begins_evolution(const Json& value) {
  const std::optional<std::string_view> text = as_text(value);
  return text && text->size() >= evolution_prefix.size() && text->starts_with(evolution_prefix);
}

std::optional<RoundMark> round_mark_of(const Json& event) {
  if (!event.is_object() || !is_event_id(member(event, "tableId"))) return std::nullopt;
  const std::string table(*as_text(member(event, "tableId")));
  const std::string_view kind = as_text(member(event, "kind")).value_or("");
  if (kind == "shuffle") return ShoeShuffled{table};
  const bool finishes = kind == "result" || kind == "order_win" ||
                        (kind == "order_ack" && member(event, "status") == "rejected" && member(event, "side") != "T");
  if (kind != "betsopen" && !finishes) return std::nullopt;
  std::optional<std::string> round = json_round_id(event);
  if (!round) return std::nullopt;
  if (finishes) return RoundFinished{table, std::move(*round)};
  return RoundOpened{table, std::move(*round)};
}

void keep_round_mark(LiveState& state, const RoundMark& mark) {
  const std::string& table = std::visit([](const auto& marked) -> const std::string& { return marked.table_id; }, mark);
  if (!state.table_rounds.contains(table) && state.table_rounds.size() >= round_map_max_tables) {
    state.table_rounds.clear();
  }
  TableRounds& rounds = state.table_rounds[table];
  if (const auto* opened = std::get_if<RoundOpened>(&mark)) rounds.open = opened->round_id;
  if (const auto* finished = std::get_if<RoundFinished>(&mark)) rounds.finished = finished->round_id;
  if (std::holds_alternative<ShoeShuffled>(mark) && rounds.open) rounds.finished = rounds.open;
}

// Drops what the arming holds for rounds that the mark shows to be over.
void release_arming_entries(Arming& arming, const RoundMark& mark) {
  const auto is_over = [&](const std::string& table_id, const std::optional<std::string>& round_id) {
    if (const auto* opened = std::get_if<RoundOpened>(&mark)) {
      return table_id == opened->table_id && round_id != opened->round_id;
    }
    if (const auto* finished = std::get_if<RoundFinished>(&mark)) {
      return table_id == finished->table_id && round_id == finished->round_id;
    }
    return table_id == std::get<ShoeShuffled>(mark).table_id && round_id.has_value();
  };
  std::erase_if(arming.table_history, [&](const TableUse& use) { return is_over(use.table_id, use.round_id); });
  std::erase_if(arming.round_exposure, [&](const auto& entry) { return is_over(entry.first, entry.second.round_id); });
}

void stamp_feed_times(LiveState& state, const Json& batch, Instant now) {
  bool evolution = false;
  bool table = false;
  for (const Json& event : batch) {
    if (!event.is_object()) continue;
    const Json& table_id = member(event, "tableId");
    const Json& tables = member(event, "tables");
    evolution = evolution || begins_evolution(table_id) ||
                (tables.is_array() &&
                 std::ranges::any_of(tables, [](const Json& entry) { return begins_evolution(member(entry, "id")); }));
    table = table || as_text(table_id).value_or("") != "" || (tables.is_array() && !tables.empty());
  }
  if (evolution) state.last_evolution_feed = now;
  if (table) state.last_table_feed = now;
}

// Whether no value lies deeper than `max_depth` containers, the batch's own array counting as the first.
bool within_depth(const Json& value, std::size_t max_depth) {
  if (!value.is_structured()) return true;
  if (max_depth == 0) return false;
  return std::ranges::all_of(value, [&](const Json& inner) { return within_depth(inner, max_depth - 1); });
}

// The batch has been read already, strictly, as a member of the call; only its bounds are left to check.
Result<> validate_batch(const LiveReports& reports, const Json& batch) {
  const auto refuse = [&](std::string_view reason, FailureFields fields = {}) {
    reports.failure("live_publish", "validate", reason, std::move(fields));
    return fail(live_error::invalid_batch);
  };
  const auto bytes = static_cast<std::int64_t>(json_text_size(batch));
  if (std::cmp_greater(bytes, page_batch_max_bytes)) {
    return refuse("bytes", {{"bytes", bytes}, {"max", static_cast<std::int64_t>(page_batch_max_bytes)}});
  }
  if (!within_depth(batch, page_batch_max_depth)) {
    return refuse("depth", {{"bytes", bytes}, {"max", static_cast<std::int64_t>(page_batch_max_depth)}});
  }
  if (!batch.is_array()) return refuse("not_array");
  if (batch.size() > page_batch_max_events) {
    return refuse("events", {{"events", static_cast<std::int64_t>(batch.size())},
                             {"max", static_cast<std::int64_t>(page_batch_max_events)}});
  }
  return {};
}

}  // namespace

std::optional<std::string> json_round_id(const Json& value) {
  const Json& round = member(value, "roundId");
  if (!is_event_id(round)) return std::nullopt;
  return std::string(*as_text(round));
}

std::vector<RoundMark> collect_round_marks(const Json& batch) {
  std::vector<RoundMark> marks;
  if (!batch.is_array()) return marks;
  for (const Json& event : batch) {
    if (std::optional<RoundMark> mark = round_mark_of(event)) marks.push_back(std::move(*mark));
  }
  return marks;
}

bool is_evolution_result_event(const Json& event) {
  if (!event.is_object() || member(event, "kind") != "result") return false;
  const std::optional<std::string_view> table = as_text(member(event, "tableId"));
  return table && table->starts_with(evolution_prefix) && table->size() > evolution_prefix.size() &&
         is_identifier(*table, id_max_bytes);
}

std::vector<Json> live_event_messages(Json events) {
  std::vector<Json> messages;
  for (std::size_t start = 0; start < events.size(); start += live_message_max_events) {
    const std::size_t end = std::min(events.size(), start + live_message_max_events);
    Json slice = Json::array();
    for (std::size_t index = start; index < end; ++index) slice.push_back(std::move(events[index]));
    messages.push_back({{"type", "events"}, {"events", std::move(slice)}});
  }
  return messages;
}

Result<> publish_live_events(LiveManager& live, Json batch) {
  TRY(validate_batch(live.reports(), batch));
  Json events = std::move(batch);
  if (const ResultSettlement& settle = live.result_settlement()) events = settle(std::move(events));
  LiveState& state = live.state();
  const std::vector<RoundMark> marks = collect_round_marks(events);
  for (const RoundMark& mark : marks) keep_round_mark(state, mark);
  stamp_feed_times(state, events, live.loop().now());
  if (state.arming) {
    prune_table_history(*state.arming, live.loop().now());
    for (const RoundMark& mark : marks) release_arming_entries(*state.arming, mark);
  }
  for (const Json& message : live_event_messages(std::move(events))) live.emit(message);
  return {};
}

}  // namespace quorvane
