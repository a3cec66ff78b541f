// A batch of page events as the vendor page publishes it, read from the fuzzer's text, into an armed live session
// with a bound channel. A batch is refused whole with one failure event and nothing forwarded, or forwarded whole and
// in order in slices the interface takes; the round map stays bounded and no finished round keeps its arming entries.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/fuzz/expect.h"
#include "live/page_events.h"
#include "live/testing/live_fixture.h"

namespace quorvane {
namespace {

void arm(LiveState& state, Instant now) {
  Arming& arming = state.arming.emplace();
  arming.armed_at = now;
  arming.last_activity = now;
  for (const std::string table : {"evo_a1", "evo_b2", "spd_1"}) {
    arming.table_history.push_back({.table_id = table, .round_id = "r1", .used_at = now});
    arming.round_exposure[table] = {.round_id = "r1", .at = now, .amount = 1000};
  }
  arming.table_history.push_back({.table_id = "evo_c3", .round_id = std::nullopt, .used_at = now});
}

void check_forwarded(const Json& batch, const std::vector<Json>& messages) {
  Json forwarded = Json::array();
  for (const Json& message : messages) {
    fuzz_expect(member(message, "type") == "events", "a forwarded message that is not events");
    const Json& events = member(message, "events");
    fuzz_expect(events.is_array() && !events.empty() && events.size() <= live_message_max_events,
                "a slice the interface does not take");
    for (const Json& event : events) forwarded.push_back(event);
  }
  fuzz_expect(forwarded == batch, "the forwarded events differ from the batch");
}

}  // namespace
}  // namespace quorvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  const auto read = parse_json_strict({reinterpret_cast<const char*>(data), size}, 64);
  if (!read) return 0;
  const Json& batch = *read;

  LiveFixture fixture;
  fixture.live.bind_channel(fixture.channel);
  arm(fixture.live.state(), fixture.loop.now());
  const Result<> published = fixture.live.publish(batch);

  const LiveState& state = fixture.live.state();
  if (!published) {
    fuzz_expect(published.error() == "live_invalid_batch", "a refusal with another code");
    fuzz_expect(fixture.failures.size() == 1, "a refusal without its one failure event");
    fuzz_expect(fixture.channel->messages.empty(), "a refused batch reached the interface");
    return 0;
  }
  fuzz_expect(batch.is_array() && batch.size() <= page_batch_max_events, "a batch over its bounds was taken");
  fuzz_expect(fixture.failures.empty(), "a taken batch reported a failure");
  check_forwarded(batch, fixture.channel->messages);
  fuzz_expect(state.table_rounds.size() <= round_map_max_tables, "the round map outgrew its bound");
  for (const RoundMark& mark : collect_round_marks(batch)) {
    const auto* finished = std::get_if<RoundFinished>(&mark);
    if (!finished) continue;
    for (const TableUse& use : state.arming->table_history) {
      fuzz_expect(use.table_id != finished->table_id || use.round_id != finished->round_id,
                  "a finished round kept its table entry");
    }
  }
  return 0;
}
