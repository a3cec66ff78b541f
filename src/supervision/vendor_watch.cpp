#include "supervision/vendor_watch.h"

#include <array>

#include "base/async.h"
#include "base/text.h"
#include "evolution/input/page_script.h"
#include "live/vendor_records.h"
#include "scripts/vendor/page_look.h"
#include "webview/evaluation.h"

namespace quorvane {
namespace {

constexpr Duration look_delay = 45s;
constexpr std::size_t look_cap_bytes = 2048;
constexpr std::size_t look_depth = 2;
constexpr std::uint32_t short_page_chars = 120;
constexpr std::int64_t waited_ms = 90'000;
constexpr std::array loading_words = {"확인 중", "확인중",   "로딩",        "loading",    "잠시",   "기다려",
                                      "점검",    "checking", "please wait", "connecting", "접속 중"};

std::optional<std::optional<VendorLook>> decode_direct(std::string_view text) {
  const auto read = parse_json_strict(text, look_depth);
  if (!read) return std::nullopt;
  if (read->is_null()) return std::optional<VendorLook>();
  if (!read->is_object()) return std::nullopt;
  Result<VendorLook> look = parse_record<VendorLook>(text, look_depth);
  if (!look) return std::nullopt;
  return std::optional<VendorLook>(std::move(*look));
}

// Lower case for the words looked for: ASCII, and the one sign that lower-cases onto an ASCII letter.
std::string lower_for_search(std::string_view text) {
  std::u32string characters = decode_utf8(text);
  for (char32_t& c : characters) {
    if (is_ascii_upper(c)) c = c - 'A' + 'a';
    if (c == U'\u212A') c = U'k';
  }
  return encode_utf8(characters);
}

}  // namespace

void queue_vendor_report(const InputReports& reports, std::string_view kind, std::string_view message,
                         OrderedJson context) {
  OrderedJson report = OrderedJson::object();
  report["kind"] = kind;
  report["message"] = message;
  report["count"] = 1;
  report["context"] = std::move(context);
  reports.queue_ordered_report(std::move(report));
}

std::optional<std::optional<VendorLook>> decode_vendor_look(std::string_view reply) {
  if (auto direct = decode_direct(reply)) return direct;
  const auto quoted = parse_json_strict(reply, 1);
  if (!quoted || !quoted->is_string()) return std::nullopt;
  return decode_direct(quoted->get_ref<const std::string&>());
}

bool looks_stuck(const VendorLook& first, const VendorLook& second) {
  if (second.ready != "complete") return true;
  if (second.text != first.text || second.len > short_page_chars) return false;
  const std::string lowered = lower_for_search(second.text);
  return std::ranges::any_of(loading_words, [&](std::string_view word) { return contains(lowered, word); });
}

Task<std::optional<VendorLook>> read_vendor_look(const VendorWatchServices& services, std::uint64_t generation) {
  if (vendor_watch_generation() != generation) co_return std::nullopt;
  const std::shared_ptr<Window> window = services.webview.find_window(window_label::vendor);
  if (!window || is_evolution_page(services.hosts, window.get())) co_return std::nullopt;
  const EvalResult reply =
      co_await eval_with_callback(services.loop, *window, std::string(scripts::vendor::page_look), look_cap_bytes);
  if (!reply) {
    services.reports.record_failure("vendor_page", "look", eval_failure_reason(reply.error()));
    co_return std::nullopt;
  }
  if (vendor_watch_generation() != generation) co_return std::nullopt;
  std::optional<std::optional<VendorLook>> decoded = decode_vendor_look(*reply);
  if (!decoded) {
    services.reports.record_failure("vendor_page", "look", "decode",
                                    {{"bytes", static_cast<std::int64_t>(reply->size())}});
    co_return std::nullopt;
  }
  co_return std::move(*decoded);
}

Task<> vendor_watch_task(VendorWatchServices services, std::uint64_t generation) {
  co_await sleep_for(services.loop, look_delay);
  const std::optional<VendorLook> first = co_await read_vendor_look(services, generation);
  if (!first) co_return;
  co_await sleep_for(services.loop, look_delay);
  const std::optional<VendorLook> second = co_await read_vendor_look(services, generation);
  if (!second || second->host.empty() || second->host != first->host || !looks_stuck(*first, *second)) co_return;
  services.reports.write_log("vendor_page", {{"event", "stuck"},
                                             {"host", second->host},
                                             {"ready", second->ready},
                                             {"len", std::to_string(second->len)},
                                             {"frames", std::to_string(second->frames)}});
  queue_vendor_report(services.reports, "vendor_page_stuck", "업체 화면이 90초째 그대로",
                      {{"host", second->host},
                       {"ready", second->ready},
                       {"title", second->title},
                       {"text", second->text},
                       {"len", second->len},
                       {"frames", second->frames},
                       {"waitedMs", waited_ms}});
}

}  // namespace quorvane
