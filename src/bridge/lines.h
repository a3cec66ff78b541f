#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

// The line protocol with the connection host: one JSON object per line, a request written to its standard input and
// one reply line, carrying the request's id, read from its standard output.
namespace quorvane {

inline constexpr int bridge_protocol_version = 1;
// UTF-8 bytes of a line's content, without its line end.
inline constexpr std::size_t max_request_line_bytes = 131'072;
inline constexpr std::size_t max_reply_line_bytes = 4'194'304;

// 1 to 80 letters, digits, ".", "_" and "-".
bool is_request_id(std::string_view text);
// Two or more dotted words of at most 64 characters in all, each a lower-case letter and then letters:
// "live.feedProtection.set".
bool is_method_name(std::string_view text);
// A code of the connection host that the native side passes on as it stands.
bool is_passable_host_code(std::string_view code);

struct RequestLine {
  std::string id;
  std::string method;
  // Always an object.
  Json payload;
  // The line as it goes to the child, its line feed included.
  std::string text;
};

// The interface's text: exactly one line, ending in LF (a CR before it is not counted), whose content is
// {"version": 1, "id", "command", "payload": an object} and nothing else. Fails with `bridge_invalid_request`, or with
// `request_too_large` for content over the limit.
Result<RequestLine> read_request_line(std::string_view text);

// A line of the native side's own, or nothing when it would be over the limit.
Result<RequestLine> make_request_line(std::string id, std::string method, Json payload);

struct ReplyLine {
  std::string id;
  bool ok = false;
  // `data` when ok, else `error`.
  Json data;
  Json error;
};

// One line of the child, without its line end. A reply names its request's id, says `ok`, carries `data` or an
// `error` object with a text `code`, and a `bridge` object of protocol version 1. Anything else is a fault of the
// protocol, a bare state line without an id too, since every line written asks for its own reply.
Result<ReplyLine> read_reply_line(std::string_view line);

// Cuts the child's output into lines at LF, without their line end and a CR before it; empty lines carry nothing and
// are skipped. Once a line runs over `max_reply_line_bytes` the framer stays broken.
class LineFramer {
 public:
  // The lines completed by `bytes`, or the fault.
  Result<std::vector<std::string>> push(std::string_view bytes);
  // What an ending stream leaves unterminated.
  bool holds_partial_line() const { return !partial_.empty(); }

 private:
  std::string partial_;
  bool broken_ = false;
};

}  // namespace quorvane
