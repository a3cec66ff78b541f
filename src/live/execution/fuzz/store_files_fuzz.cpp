// The files of an execution store as an earlier run, a damaged disk or a hand left them. The fuzzer's bytes are cut
// at each zero byte into files; the first byte of each says what its name is (a record, a no-dispatch receipt or a
// resume receipt, numbered in turn) or puts it in the quarantine or the archive. The opening keeps or sets aside every
// file, keeps only what reads back as it was written, and a second opening finds nothing more to set aside.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/fuzz/expect.h"
#include "base/text.h"
#include "live/execution/testing/samples.h"

namespace quorvane {
namespace {

// The names of the files placed in the store folder itself.
std::set<std::string> place_files(samples::Disk& disk, std::string_view bytes) {
  std::set<std::string> placed;
  int number = 0;
  for (const std::string_view piece : split(bytes, '\0')) {
    if (piece.empty() || placed.size() == 24) continue;
    const std::string_view content = piece.substr(1);
    std::string name;
    switch (static_cast<unsigned char>(piece[0]) % 5) {
      case 0: name = samples::file_name(record_prefix, ++number); break;
      case 1: name = samples::file_name(no_dispatch_prefix, number); break;
      case 2: name = samples::file_name(resume_prefix, number); break;
      case 3:
        disk.files.put(samples::store_folder / "quarantine" / samples::file_name(record_prefix, 90), content);
        continue;
      default:
        disk.files.put(samples::store_folder / "archive" / "20240501" / samples::file_name(record_prefix, 91), content);
        continue;
    }
    disk.put(name, content);
    placed.insert(name);
  }
  return placed;
}

template <typename T>
void check_round_trip(const std::vector<Named<T>>& kept) {
  for (const auto& [name, value] : kept) {
    const auto again = parse_record<T>(record_text(value), max_file_depth);
    fuzz_expect(again && *again == value, "a kept file that does not read back as written");
  }
}

}  // namespace
}  // namespace quorvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  samples::Disk disk;
  const std::size_t placed = place_files(disk, {reinterpret_cast<const char*>(data), size}).size();
  const std::size_t quarantined_before = disk.names_in(samples::store_folder / "quarantine").size();

  std::size_t kept = 0;
  {
    auto store = disk.open();
    fuzz_expect(store.has_value(), "the store did not open on a sound disk");
    kept = store->records().size() + store->receipt_count();
    const std::size_t set_aside = disk.names_in(samples::store_folder / "quarantine").size() - quarantined_before;
    // The folder holds the lock file beside what was kept.
    fuzz_expect(disk.names_in().size() == kept + 1 && kept + set_aside == placed,
                "a file was neither kept nor set aside");
    check_round_trip(store->records());
    check_round_trip(store->no_dispatch_receipts());
    check_round_trip(store->resume_receipts());
    fuzz_expect(store->pending_count() <= store->records().size(), "more pending records than records");
  }
  disk.failures.take();
  auto again = disk.open();
  fuzz_expect(again.has_value(), "the store did not open a second time");
  fuzz_expect(again->records().size() + again->receipt_count() == kept && disk.failures.events.empty(),
              "a second opening judged the same files otherwise");
  return 0;
}
