#pragma once

#include <string_view>

namespace quorvane::bridge_error {

// The bridge's own codes. A failed request may also carry the connection host's code (`is_passable_host_code`).
inline constexpr std::string_view session_closed = "bridge_session_closed";
inline constexpr std::string_view busy = "bridge_busy";
inline constexpr std::string_view deadline_exceeded = "bridge_deadline_exceeded";
// The request was written, and the session ended before its reply: the server may have acted on it.
inline constexpr std::string_view outcome_unknown = "bridge_outcome_unknown";
// The connection host refused the request with a code that does not pass as it stands.
inline constexpr std::string_view request_failed = "bridge_request_failed";
// The session ended with a protocol error while the request waited for its reply.
inline constexpr std::string_view protocol_error = "bridge_protocol_error";
// The native side asked for a method whose name is not one of the protocol's form.
inline constexpr std::string_view unsupported_command = "bridge_unsupported_command";
// The interface's text is not one request line of the protocol.
inline constexpr std::string_view invalid_request = "bridge_invalid_request";
// The same words as the connection host uses for a line over the protocol's limit.
inline constexpr std::string_view request_too_large = "request_too_large";
inline constexpr std::string_view start_failed = "bridge_start_failed";
inline constexpr std::string_view running = "bridge_running";

}  // namespace quorvane::bridge_error
