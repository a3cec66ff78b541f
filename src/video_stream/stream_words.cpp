/*
 * Holds the fixed vocabularies of the video streams and the checks on their text: which words pass
 * as a reason or an outcome, and whether a session id, an SDP or a table id has the accepted form.
 * The functions keep no state, so they can be called in any order. A page reason is also an
 * outcome: stream_outcome asks reason_ok first and then looks in a second table. Words are
 * compared byte for byte, so case counts and no input is corrected.
 */
#include "video_stream/stream_words.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/text.h"
#include "evolution/input/pending_orders.h"

namespace quorvane {
namespace {

// The stated size must match the list: with one word too few the last element would be an empty
// view, and the empty string would then pass reason_ok.
constexpr std::array<std::string_view, 18> page_reasons = {
    "video_copy_closed",     "video_frame_changed",     "video_row_changed",         "video_element_changed",
    "video_media_changed",   "video_source_reloaded",   "video_peer_failed",         "video_track_ended",
    "video_offer_failed",    "video_answer_failed",     "video_source_ended",        "video_source_error",
    "video_source_stalled",  "video_heartbeat_expired", "video_capture_unavailable", "video_recovery_timeout",
    "video_recovery_failed", "video_connection_timeout"};

// The outcomes that are not page reasons. A word left out of both tables comes back from
// stream_outcome as "unclassified", so a new outcome has to be added to one of them.
constexpr std::array<std::string_view, 32> other_outcomes = {"ok",
                                                             "starting",
                                                             "offered",
                                                             "connecting",
                                                             "connected",
                                                             "recovering",
                                                             "ended",
                                                             "error",
                                                             "webview_unavailable",
                                                             "controller_unavailable",
                                                             "dispatch_failed",
                                                             "callback_failed",
                                                             "reply_oversize",
                                                             "callback_timeout",
                                                             "callback_channel_closed",
                                                             "video_stream_limit",
                                                             "video_offer_invalid",
                                                             "video_source_paused",
                                                             "video_source_not_ready",
                                                             "video_source_not_playing",
                                                             "video_source_unavailable",
                                                             "video_session_expired",
                                                             "video_stream_unavailable",
                                                             "video_vendor_unavailable",
                                                             "video_start_eval_failed",
                                                             "video_start_reply_invalid",
                                                             "video_offer_eval_failed",
                                                             "video_offer_reply_invalid",
                                                             "video_answer_eval_failed",
                                                             "video_answer_reply_invalid",
                                                             "video_control_eval_failed",
                                                             "video_control_reply_invalid"};

constexpr std::array<std::string_view, 9> profile_reasons = {"unsupported", "unknown", "out_of_order", "hidden", "hold",
                                                             "pressure",    "degrade", "recover",      "maximum"};

// The length of "v=0\r\n" itself; a text of just that line passes the size check and fails later
// for want of a video line.
constexpr std::size_t sdp_min_bytes = 5;
constexpr std::size_t sdp_max_bytes = 32'768;
constexpr std::size_t sdp_max_lines = 400;
constexpr std::size_t speed_digits_max = 6;

}  // namespace

bool reason_ok(std::string_view reason) { return std::ranges::find(page_reasons, reason) != page_reasons.end(); }

// A known word is returned as the caller's own view, not the table's, so the result lives no
// longer than the text passed in.
std::string_view stream_outcome(std::string_view outcome) {
  if (reason_ok(outcome) || std::ranges::find(other_outcomes, outcome) != other_outcomes.end()) return outcome;
  return "unclassified";
}

bool profile_reason_ok(std::string_view reason) {
  return std::ranges::find(profile_reasons, reason) != profile_reasons.end();
}

bool is_canonical_session_id(std::string_view id) {
  // 32 hexadecimal digits and 4 hyphens; the loop can then rely on every hyphen place being there.
  if (id.size() != 36) return false;
  for (std::size_t index = 0; index < id.size(); ++index) {
    const char c = id[index];
    // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 13, 18 and 23.
    const bool hyphen_place = index == 8 || index == 13 || index == 18 || index == 23;
    if (hyphen_place ? c != '-' : !(is_ascii_digit(c) || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool check_video_sdp(std::string_view sdp) {
  if (sdp.size() < sdp_min_bytes || sdp.size() > sdp_max_bytes || !sdp.starts_with("v=0\r\n")) return false;
  // Where char is signed, the byte 0xC3 is -61 and would pass as below 127 without the cast.
  if (std::ranges::any_of(sdp, [](char c) { return static_cast<unsigned char>(c) > 127; })) return false;
  std::vector<std::string_view> lines = split(sdp, '\n');
  // A final line break ends the last line and starts no new one, so the empty piece after it must
  // not count towards the 400.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() > sdp_max_lines) return false;
  std::size_t video_lines = 0;
  for (std::string_view line : lines) {
    // A later line may end in "\n" alone; the first cannot, because the prefix check above demands
    // its "\r\n".
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The space belongs to the match: "m=video9" falls through to the next branch and is refused
    // as another kind of media.
    if (line.starts_with("m=video ")) {
      ++video_lines;
    } else if (line.starts_with("m=")) {
      return false;
    }
  }
  return video_lines == 1;
}

std::optional<StreamTable> classify_stream_table(std::string_view table_id) {
  if (is_evolution_table_id(table_id)) return StreamTable::evolution;
  // The prefix test guarantees four characters, so substr cannot throw: "spd_12" leaves "12" to be
  // checked.
  if (table_id.starts_with("spd_") && is_digits(table_id.substr(4), speed_digits_max)) return StreamTable::speed;
  return std::nullopt;
}

}  // namespace quorvane
