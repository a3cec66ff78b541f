// The strict reader over any text. The first byte sets the depth limit; the rest is the text. A value it takes must
// write back to text that reads as the same value, and a refusal must point inside the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fuzz/expect.h"
#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  if (size == 0) return 0;
  const std::size_t max_depth = data[0] % 24;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Result<Json, JsonError> parsed = parse_json_strict(text, max_depth);
  if (!parsed) {
    const JsonError& error = parsed.error();
    fuzz_expect(!error.message.empty(), "a refusal without a message");
    fuzz_expect(error.line >= 1 && error.line <= text.size() + 1 && error.column <= text.size(),
                "a refusal outside the text");
    return 0;
  }
  fuzz_expect(Json::accept(text), "the strict reader took what the plain one refuses");
  const std::string written = to_json_text(*parsed);
  const Result<Json, JsonError> again = parse_json_strict(written, max_depth);
  fuzz_expect(again.has_value(), "a value that does not read back");
  fuzz_expect(*again == *parsed && to_json_text(*again) == written, "a value that reads back as another");
  return 0;
}
