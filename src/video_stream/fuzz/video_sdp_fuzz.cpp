// The page video source's reply to an offer, and the description in it, as a page may return them. An offer that
// passes has exactly one media section, a video one, and travels on to the page's answer call as the same text, inside
// one argument of the script and nowhere else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/fuzz/expect.h"
#include "video_stream/page_calls.h"
#include "video_stream/stream_words.h"

namespace quorvane {
namespace {

std::size_t count_of(std::string_view text, std::string_view word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

void check_description(std::string_view sdp) {
  if (!check_video_sdp(sdp)) return;
  fuzz_expect(count_of(sdp, "\nm=") == 1 && count_of(sdp, "\nm=video ") == 1, "an offer that is not one video section");

  const std::string session = "6f1d3c2a-9b4e-4d7a-8c55-0e2f4a6b8d10";
  const std::string script = source_call_script("answer", Json::array({session, std::string(sdp)}));
  constexpr std::string_view head = "window.__quorvaneVideoSource ? window.__quorvaneVideoSource.answer(...";
  constexpr std::string_view tail = ") : null";
  fuzz_expect(script.starts_with(head) && script.ends_with(tail), "the answer call lost its frame");
  const std::string_view arguments(script.data() + head.size(), script.size() - head.size() - tail.size());
  const auto read = parse_json_strict(arguments, 2);
  fuzz_expect(read && *read == Json::array({session, std::string(sdp)}), "the description left its argument");
}

}  // namespace
}  // namespace quorvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The raw description, as the interface hands over an answer, and the page's reply that carries one.
  check_description(text);
  if (const std::optional<Mailbox> mailbox = read_page_record<Mailbox>(text); mailbox && mailbox->sdp) {
    check_description(*mailbox->sdp);
  }
  return 0;
}
