#pragma once

#include <string_view>

namespace quorvane {

namespace stream_error {
inline constexpr std::string_view invalid_request = "video_invalid_request";
inline constexpr std::string_view unavailable = "video_stream_unavailable";
inline constexpr std::string_view limit = "video_stream_limit";
inline constexpr std::string_view vendor_unavailable = "video_vendor_unavailable";
inline constexpr std::string_view session_expired = "video_session_expired";
inline constexpr std::string_view start_eval_failed = "video_start_eval_failed";
inline constexpr std::string_view start_reply_invalid = "video_start_reply_invalid";
inline constexpr std::string_view offer_eval_failed = "video_offer_eval_failed";
inline constexpr std::string_view offer_reply_invalid = "video_offer_reply_invalid";
inline constexpr std::string_view offer_invalid = "video_offer_invalid";
inline constexpr std::string_view offer_failed = "video_offer_failed";
inline constexpr std::string_view connection_timeout = "video_connection_timeout";
inline constexpr std::string_view answer_eval_failed = "video_answer_eval_failed";
inline constexpr std::string_view answer_reply_invalid = "video_answer_reply_invalid";
inline constexpr std::string_view control_eval_failed = "video_control_eval_failed";
inline constexpr std::string_view control_reply_invalid = "video_control_reply_invalid";
inline constexpr std::string_view source_not_ready = "video_source_not_ready";
inline constexpr std::string_view source_paused = "video_source_paused";
}  // namespace stream_error

// One of the eighteen reasons with which the page video source ends or fails a copy.
bool reason_ok(std::string_view reason);
// The outcome as a stream's health record keeps it: one of the fifty outcome words, else "unclassified".
std::string_view stream_outcome(std::string_view outcome);
// Why the page chose its quality profile: one of nine words.
bool profile_reason_ok(std::string_view reason);

// Exactly the lower-case hyphenated text of a UUID, of any version.
bool is_canonical_session_id(std::string_view id);
// One SDP of a single video section: 5 to 32,768 bytes of 7-bit ASCII beginning "v=0\r\n", at most 400 lines, exactly
// one "m=video " line and no other media line.
bool check_video_sdp(std::string_view sdp);

enum class StreamTable { evolution, speed };
// "evo_" and 1 to 60 letters, digits, '_' or '-', or "spd_" and 1 to 6 digits.
std::optional<StreamTable> classify_stream_table(std::string_view table_id);

}  // namespace quorvane
