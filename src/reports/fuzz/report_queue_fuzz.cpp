// The report queue's file as anything may have left it: a crash in mid-write, another version, a hand. Reading it
// keeps at most the queue's bound of valid, distinct entries, writes back what it kept so that the next reading keeps
// the same and rewrites nothing, and a report can still be queued after it.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "base/fuzz/expect.h"
#include "base/testing/fake_event_loop.h"
#include "platform/testing/fake_files.h"
#include "reports/report_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  // 2026-10-01T00:00:00Z: entries of late September are recent, older ones of September are not.
  constexpr std::int64_t now_ms = 1'790'812'800'000;
  FakeEventLoop clock;
  clock.set_unix_ms(now_ms);
  FakeFiles files{clock};
  const auto state = new_report_state("/data", "https://server.test", files, clock);
  files.put(state->queue_path, {reinterpret_cast<const char*>(data), size});

  const auto read = read_queue_file(*state, now_ms);
  fuzz_expect(read.has_value(), "the queue did not read on a sound disk");
  fuzz_expect(read->size() <= queue_limit, "more entries than the queue holds");
  std::set<std::string> ids;
  for (const QueuedReport& report : *read) {
    fuzz_expect(ids.insert(report.id).second, "two entries with one id");
    fuzz_expect(report_is_recent(report.last_at, now_ms), "an old entry was kept");
  }
  const std::string written = files.content(state->queue_path).value_or("");
  fuzz_expect(queue_file_text(*read).size() <= queue_file_max_bytes, "a queue larger than its reader takes");

  const auto again = read_queue_file(*state, now_ms);
  fuzz_expect(again && *again == *read, "a second reading kept other entries");
  fuzz_expect(files.content(state->queue_path).value_or("") == written, "a second reading rewrote the file");

  const QueuedReport incoming{.id = "f00d",
                              .kind = "crashed",
                              .app_version = "1.0.0",
                              .exit_hex = "0xC0000005",
                              .first_at = "2026-09-30T23:00:00Z",
                              .last_at = "2026-09-30T23:00:00Z"};
  const auto merged = merge_into_queue(*state, {incoming}, now_ms);
  fuzz_expect(merged && merged->queued.size() == 1 && merged->queue_length <= queue_limit,
              "a report could not be queued after the reading");
  return 0;
}
