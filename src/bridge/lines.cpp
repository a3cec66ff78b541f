/*
 * Checks and builds the JSON lines exchanged with the connection host and cuts its output into
 * lines. The interface's requests are read strictly and passed on in their own text, while the
 * native side's are put together here. Output goes through `LineFramer::push` first and then, line
 * by line, through `read_reply_line`. Faults come back as codes in the Result.
 */
#include "bridge/lines.h"

#include "base/text.h"
#include "bridge/errors.h"

namespace quorvane {
namespace {

// Deep enough for any payload and reply of the protocol, shallow enough to bound the reader.
constexpr std::size_t max_request_depth = 64;
constexpr std::size_t max_reply_depth = 128;
constexpr std::size_t max_method_length = 64;

// Only a whole number counts: neither 1.0 nor the text "1" is version 1.
bool is_version(const Json& value) {
  return value.is_number_integer() && value.get<std::int64_t>() == bridge_protocol_version;
}

// The LF goes first, because the CR is the last character only after that: "a\r\n" gives "a".
std::string_view without_line_end(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

bool is_request_id(std::string_view text) { return is_identifier(text, 80, "._-"); }

bool is_method_name(std::string_view text) {
  if (text.empty() || text.size() > max_method_length) return false;
  const std::vector<std::string_view> words = split(text, '.');
  if (words.size() < 2) return false;
  for (const std::string_view word : words) {
    if (word.empty() || !is_ascii_lower(static_cast<unsigned char>(word.front()))) return false;
    for (const char c : word) {
      if (!is_ascii_letter(static_cast<unsigned char>(c))) return false;
    }
  }
  return true;
}

// Neither spaces, quotes nor line breaks pass, so a code can stand in an error as it is: `offline`
// passes, `Offline` does not.
bool is_passable_host_code(std::string_view code) {
  if (code.empty() || code.size() > 64) return false;
  for (const char c : code) {
    if (!is_ascii_lower(static_cast<unsigned char>(c)) && !is_ascii_digit(static_cast<unsigned char>(c)) && c != '_') {
      return false;
    }
  }
  return true;
}

Result<RequestLine> read_request_line(std::string_view text) {
  // The first LF must be the last byte; one further inside would give the child a second line.
  if (!text.ends_with('\n') || text.find('\n') != text.size() - 1) return fail(bridge_error::invalid_request);
  const std::string_view content = without_line_end(text);
  // Tested before the content is read, so an oversized text costs no parsing and gets its own
  // code.
  if (content.size() > max_request_line_bytes) return fail(bridge_error::request_too_large);
  if (!is_valid_utf8(content)) return fail(bridge_error::invalid_request);
  auto json = parse_json_strict(content, max_request_depth);
  // Four members, and each of the four names below must hold a fitting value, so a member with
  // another name cannot slip in.
  if (!json || !json->is_object() || json->size() != 4) return fail(bridge_error::invalid_request);
  const Json& id = member(*json, "id");
  const Json& command = member(*json, "command");
  const Json& payload = member(*json, "payload");
  if (!is_version(member(*json, "version")) || !id.is_string() || !is_request_id(*as_text(id)) ||
      !command.is_string() || !is_method_name(*as_text(command)) || !payload.is_object()) {
    return fail(bridge_error::invalid_request);
  }
  // The child gets the interface's own bytes, with CR LF turned into LF, not the parsed JSON
  // written anew.
  return RequestLine{id.get<std::string>(), command.get<std::string>(), payload, std::string(content) + "\n"};
}

// Id and method are quoted here but not held against their patterns; `bridge_request` tests the
// method before it calls.
Result<RequestLine> make_request_line(std::string id, std::string method, Json payload) {
  std::string text = R"({"version":)" + std::to_string(bridge_protocol_version) + R"(,"id":)" + to_json_text(id) +
                     R"(,"command":)" + to_json_text(method) + R"(,"payload":)" + to_json_text(payload) + "}\n";
  if (text.size() - 1 > max_request_line_bytes) return fail(bridge_error::request_too_large);
  return RequestLine{std::move(id), std::move(method), std::move(payload), std::move(text)};
}

// The order of the tests decides which fault is named: a line without both its id and its `bridge`
// object gives `reply_shape`, and `reply_without_id` needs the rest to be in order.
Result<ReplyLine> read_reply_line(std::string_view line) {
  if (!is_valid_utf8(line)) return fail("reply_not_utf8");
  const auto json = parse_json_strict(line, max_reply_depth);
  if (!json) return fail("reply_not_json");
  const Json& id = member(*json, "id");
  const Json& ok = member(*json, "ok");
  const Json& bridge = member(*json, "bridge");
  if (!json->is_object() || !ok.is_boolean() || !bridge.is_object() || !is_version(member(bridge, "protocolVersion"))) {
    return fail("reply_shape");
  }
  if (!id.is_string() || !is_request_id(*as_text(id))) return fail("reply_without_id");
  ReplyLine reply{id.get<std::string>(), ok.get<bool>(), {}, {}};
  if (reply.ok) {
    // Asks for the name, not the value: `"data":null` is an answer, a missing `data` is not.
    if (!json->contains("data")) return fail("reply_shape");
    reply.data = member(*json, "data");
  } else {
    reply.error = member(*json, "error");
    if (!member(reply.error, "code").is_string()) return fail("reply_shape");
  }
  return reply;
}

// Adds the bytes up to each LF to the open line and keeps what follows the last one. With "ab"
// held, "c\r\n\n\r\nd" gives "abc" and leaves "d" open. On a fault, lines completed by the same
// call are lost too.
Result<std::vector<std::string>> LineFramer::push(std::string_view bytes) {
  if (broken_) return fail("reply_too_large");
  std::vector<std::string> lines;
  // A CR before the line feed does not count toward the limit, so an open line may hold one byte more.
  const auto fits = [this](std::size_t more) { return partial_.size() + more <= max_reply_line_bytes + 1; };
  for (std::size_t end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n')) {
    // Tested before the append, so an endless line never grows in memory.
    if (!fits(end)) {
      broken_ = true;
      return fail("reply_too_large");
    }
    partial_.append(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
    if (partial_.ends_with('\r')) partial_.pop_back();
    // The spare byte was meant for a CR; 4,194,305 bytes without one end here.
    if (partial_.size() > max_reply_line_bytes) {
      broken_ = true;
      return fail("reply_too_large");
    }
    if (!partial_.empty()) lines.push_back(std::move(partial_));
    // A moved-from string has no certain content, so it is emptied for the next line.
    partial_.clear();
  }
  if (!fits(bytes.size())) {
    broken_ = true;
    return fail("reply_too_large");
  }
  partial_.append(bytes);
  return lines;
}

}  // namespace quorvane
