/*
 * Takes home folders and credentials out of text meant for reports and bounds its length.
 * `redact_text` runs four passes in a fixed order: known home folders, other user paths, values
 * after secret keywords, then long token-like runs. `clean_report_text` wraps these with a cut
 * before and a cut after, and the line and context cleaners build on it. `clean_context_value`
 * refuses a suspicious value instead of redacting it.
 */
#include "reports/report_text.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/text.h"
#include "platform/environment.h"
#include "reports/failure.h"

namespace quorvane {
namespace {

constexpr std::string_view profile_marker = "%USERPROFILE%";
constexpr std::string_view redacted = "[redacted]";

std::vector<std::string> home_folders_of_environment() {
  std::vector<std::string> folders;
  for (const char* name : {"USERPROFILE", "HOME"}) {
    if (auto value = environment_variable(name)) folders.push_back(std::move(*value));
  }
  return folders;
}

// Every occurrence of `part`, compared without regard to ASCII case.
std::string replace_ignoring_case(std::string_view text, std::string_view part, std::string_view by) {
  const std::string lower_text = to_ascii_lower(text);
  const std::string lower_part = to_ascii_lower(part);
  std::string result;
  std::size_t from = 0;
  // Offsets found in the lowered copy are used on the original, which works because ASCII lowering
  // keeps every byte in place. `part` must not be empty, or the search would never move on; the
  // length check in the caller ensures that.
  for (std::size_t at = lower_text.find(lower_part); at != std::string::npos; at = lower_text.find(lower_part, from)) {
    result.append(text.substr(from, at - from)).append(by);
    from = at + part.size();
  }
  result.append(text.substr(from));
  return result;
}

std::string replace_home_folders(std::string text, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    // A folder as short as "/" or "C:\" would match in almost any path, so up to three bytes are
    // skipped.
    if (folder.size() <= 3 || !is_valid_utf8(folder)) continue;
    text = replace_ignoring_case(text, folder, profile_marker);
    // Also finds the folder written with forward slashes, such as "C:/Users/Kim Min" for
    // "C:\Users\Kim Min".
    const std::string slashed = replace_all(folder, "\\", "/");
    if (slashed != folder) text = replace_ignoring_case(text, slashed, profile_marker);
  }
  return text;
}

bool is_slash(char c) { return c == '/' || c == '\\'; }

bool is_path_delimiter(char c) { return std::string_view("\t\n\r \"'),/:;>\\]|").find(c) != std::string_view::npos; }

// "C:\Users\name" and its spellings with slashes, up to the next delimiter.
std::string replace_user_paths(std::string_view text) {
  std::string result;
  std::size_t from = 0;
  std::size_t at = 0;
  while (at + 2 < text.size()) {
    std::size_t cursor = at + 2;
    const bool drive = is_ascii_letter(static_cast<unsigned char>(text[at])) && text[at + 1] == ':';
    // Accepts one or two slashes after the drive's colon.
    std::size_t slashes = 0;
    while (drive && slashes < 2 && cursor < text.size() && is_slash(text[cursor])) ++cursor, ++slashes;
    const bool users = slashes > 0 && equals_ignoring_ascii_case(text.substr(cursor, 5), "users") &&
                       cursor + 5 < text.size() && is_slash(text[cursor + 5]);
    // The name starts six bytes on, after "users" and its slash. In "E:/USERS/park:" the cursor is
    // 3, the name runs from 9 to 13, and the marker replaces all but the last colon.
    std::size_t end = cursor + 6;
    while (users && end < text.size() && !is_path_delimiter(text[end])) ++end;
    if (!users || end == cursor + 6) {
      ++at;
      continue;
    }
    result.append(text.substr(from, at - from)).append(profile_marker);
    from = at = end;
  }
  result.append(text.substr(from));
  return result;
}

// In lower case, because they are compared with lowered text. They match inside longer words too,
// so "accessToken" is caught by "token".
constexpr std::array<std::string_view, 12> secret_keywords = {
    "authorization", "bearer",  "password", "passwd", "secret",     "token",
    "apikey",        "api_key", "api-key",  "cookie", "credential", "connectioncode"};

bool is_word_byte(char c) { return is_ascii_alphanumeric(static_cast<unsigned char>(c)) || c == '_'; }
bool is_space_or_quote(char c) { return c == ' ' || c == '"' || c == '\''; }
bool ends_value(char c) { return std::string_view("\t\n\r \"'&),;}").find(c) != std::string_view::npos; }

// Where the value after a keyword at `at` begins, when a separator follows it.
std::optional<std::size_t> value_start(std::string_view lower, std::size_t at, std::string_view keyword) {
  std::size_t cursor = at + keyword.size();
  while (cursor < lower.size() && is_word_byte(lower[cursor])) ++cursor;
  // Remembers where the word ended, because "bearer" may be followed by a bare space instead of
  // ":" or "=". Other keywords need a separator, so "token plain words" stays as it is.
  std::size_t after_run = cursor;
  while (cursor < lower.size() && is_space_or_quote(lower[cursor])) ++cursor;
  if (cursor < lower.size() && (lower[cursor] == ':' || lower[cursor] == '=')) {
    ++cursor;
  } else if (keyword == "bearer" && after_run < lower.size() && lower[after_run] == ' ') {
    cursor = after_run + 1;
  } else {
    return std::nullopt;
  }
  while (cursor < lower.size() && is_space_or_quote(lower[cursor])) ++cursor;
  return cursor;
}

std::size_t value_end(std::string_view lower, std::size_t start) {
  std::size_t end = start;
  while (end < lower.size() && !ends_value(lower[end])) ++end;
  const std::string_view word = lower.substr(start, end - start);
  // An authorization scheme is followed by the credential itself. In "Authorization: Bearer
  // abc.def-ghi rest" the value must reach past "ghi"; ending at the first space would hide only
  // "Bearer" and leave the credential in the text.
  if ((word == "basic" || word == "bearer" || word == "digest") && end < lower.size() && lower[end] == ' ') {
    std::size_t next = end;
    while (next < lower.size() && lower[next] == ' ') ++next;
    std::size_t next_end = next;
    while (next_end < lower.size() && !ends_value(lower[next_end])) ++next_end;
    if (next_end > next) return next_end;
  }
  return end;
}

std::string replace_keyword_values(std::string_view text) {
  const std::string lower = to_ascii_lower(text);
  std::string result;
  std::size_t from = 0;
  std::size_t at = 0;
  while (at < lower.size()) {
    std::optional<std::pair<std::size_t, std::size_t>> value;
    for (const std::string_view keyword : secret_keywords) {
      if (lower.compare(at, keyword.size(), keyword) != 0) continue;
      const auto start = value_start(lower, at, keyword);
      if (!start) continue;
      const std::size_t end = value_end(lower, *start);
      // An empty value, as in "password=&user=a", leaves nothing to replace, and the scan moves on
      // by one byte.
      if (end > *start) value = {{*start, end}};
      break;
    }
    if (!value) {
      ++at;
      continue;
    }
    result.append(text.substr(from, value->first - from)).append(redacted);
    // Resumes after the value, so a keyword inside it is not looked at again.
    from = at = value->second;
  }
  result.append(text.substr(from));
  return result;
}

bool is_token_byte(char c) {
  // "/" belongs to a run, so a path without spaces is one run. A piece of it with 25 bytes or more
  // is hidden if it contains a slash, because it is then not letters alone.
  return is_ascii_alphanumeric(static_cast<unsigned char>(c)) ||
         std::string_view("+-./=_").find(c) != std::string_view::npos;
}

// Plain words, such as a long name in lower case, are no secret.
bool looks_like_word(std::string_view piece) {
  std::size_t capitals = 0;
  for (const char c : piece) {
    if (!is_ascii_letter(static_cast<unsigned char>(c))) return false;
    capitals += is_ascii_upper(static_cast<unsigned char>(c)) ? 1 : 0;
  }
  // Up to a quarter of capitals passes as words: "VeryLongMixedCaseWordsAreAlsoKept" has 8 in 33
  // letters, and 32 is not above 33. A piece all in capitals fails.
  return capitals * 4 <= piece.size();
}

std::string redact_run(std::string_view run) {
  // A JSON web token is hidden as a whole, since its parts can each be too short for the check
  // below: parts of 20, 15 and 3 bytes would all pass.
  if (run.starts_with("eyJ") && run.size() >= 25) return std::string(redacted);
  std::string result;
  for (const std::string_view piece : split(run, '.')) {
    // Puts back the dot that the split removed. The pointer comparison covers a run that begins
    // with a dot, where `result` is still empty at the second piece.
    if (!result.empty() || piece.data() != run.data()) result += '.';
    result += piece.size() >= 25 && !looks_like_word(piece) ? redacted : piece;
  }
  return result;
}

std::string replace_token_runs(std::string_view text) {
  std::string result;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && is_token_byte(text[end])) ++end;
    if (end == at) {
      result += text[at++];
      continue;
    }
    result += redact_run(text.substr(at, end - at));
    at = end;
  }
  return result;
}

std::u32string trimmed(std::u32string_view characters) {
  std::size_t start = 0;
  std::size_t end = characters.size();
  while (start < end && is_white_space(characters[start])) ++start;
  while (end > start && is_white_space(characters[end - 1])) --end;
  return std::u32string(characters.substr(start, end - start));
}

// Records only the reason, not the refused key.
void record_context_drop(std::string_view reason) { record_failure("report_entry", "context_key", reason); }

// Looked for anywhere in the lowered member name, so "accessToken" and "API-Key" are both refused.
constexpr std::array<std::string_view, 13> secret_name_words = {
    "token",  "password", "passwd",  "secret",         "authorization", "cookie", "credential",
    "apikey", "api_key",  "api-key", "connectioncode", "bearer",        "dpapi"};

}  // namespace

std::string redact_text(std::string_view text) { return redact_text(text, home_folders_of_environment()); }

std::string redact_text(std::string_view text, const std::vector<std::string>& home_folders) {
  // Known home folders go first because they may contain spaces. The user path pass stops at a
  // space and would leave " Min" of "C:\Users\Kim Min" behind.
  const std::string without_home = replace_home_folders(std::string(text), home_folders);
  // Keyword values go before token runs because "=" is a token byte: a long "password=..." would
  // otherwise be hidden together with its keyword.
  return replace_token_runs(replace_keyword_values(replace_user_paths(without_home)));
}

std::optional<std::string> safe_file_name(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  // Spaces around the name are dropped, but one inside it makes the name fail the check below. A
  // path that ends in a slash gives an empty name and is refused.
  const std::string_view name = trim(separator == std::string_view::npos ? path : path.substr(separator + 1));
  if (name.empty() || name.size() > 128 || name.starts_with('.') || !is_identifier(name, 128, "._-")) {
    return std::nullopt;
  }
  return std::string(name);
}

std::string clean_report_text(std::string_view text, std::size_t limit) {
  std::u32string characters = decode_utf8(text);
  // Bounds the work of redaction, then goes back to the last white space so that no secret is cut
  // in half and missed. With limit 200, 900 letters without a space are cut to 800 and then to
  // nothing; with a space at 300 the first 300 remain.
  if (characters.size() > 4 * limit) {
    characters.resize(4 * limit);
    const auto last_space = std::find_if(characters.rbegin(), characters.rend(), is_white_space);
    characters.resize(last_space == characters.rend() ? 0 : characters.rend() - last_space - 1);
  }
  // Redacts before the final cut, since a token shortened first might no longer be recognised.
  characters = decode_utf8(redact_text(encode_utf8(characters)));
  std::ranges::replace_if(characters, is_control, U' ');
  characters = trimmed(characters);
  // The cut can fall just behind a space, so the end is trimmed once more: "abc   def" with limit
  // 5 gives "abc".
  if (characters.size() > limit) characters.resize(limit);
  while (!characters.empty() && is_white_space(characters.back())) characters.pop_back();
  return encode_utf8(characters);
}

std::vector<std::string> clean_report_lines(const std::vector<std::string>& texts, std::size_t count) {
  std::vector<std::string> lines;
  for (const std::string& text : texts) {
    if (lines.size() >= count) break;
    std::string line = clean_report_text(text, 200);
    // Texts that clean to nothing take no place in the count.
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

Json clean_report_context(const Json& object) {
  Json result = Json::object();
  if (!object.is_object()) return result;
  for (const auto& [key, value] : object.items()) {
    // Refused members do not use up a place. Once 16 are kept, the rest are dropped unseen under a
    // single record.
    if (result.size() >= 16) {
      record_context_drop("too_many");
      break;
    }
    if (!is_identifier(key, 40, "._-")) {
      record_context_drop("name");
      continue;
    }
    const std::string lower = to_ascii_lower(key);
    if (std::ranges::any_of(secret_name_words, [&](std::string_view word) { return contains(lower, word); })) {
      record_context_drop("secret_name");
      continue;
    }
    if (value.is_array() || value.is_object()) {
      record_context_drop("nested");
      continue;
    }
    // Numbers, booleans and null pass unchanged. A string that cleans to nothing stays as an empty
    // member.
    result[key] = value.is_string() ? Json(clean_report_text(*as_text(value), 120)) : value;
  }
  return result;
}

std::optional<std::string> clean_context_value(const Json& value) {
  std::string text;
  if (value.is_number()) {
    text = to_json_text(value);
  } else if (value.is_string()) {
    text = *as_text(value);
  } else {
    return std::nullopt;
  }
  std::u32string characters = decode_utf8(first_characters(text, 256));
  // Control characters vanish here instead of becoming spaces, so a name split by one is joined
  // again.
  std::erase_if(characters, is_control);
  characters = trimmed(characters);
  if (characters.size() > 64) characters.resize(64);
  // Trims again because the cut at 64 may leave a space at the end.
  characters = trimmed(characters);
  if (characters.empty()) return std::nullopt;
  std::string cleaned = encode_utf8(characters);
  const std::string lower = to_ascii_lower(cleaned);
  // Compared in lower case and after trimming, so neither capitals nor leading spaces hide a
  // prefix.
  if (lower.starts_with("client_") || lower.starts_with("eyj")) return std::nullopt;
  for (const std::string_view marker : {"bearer ", "token=", "token:", "password=", "password:"}) {
    if (contains(lower, marker)) return std::nullopt;
  }
  return cleaned;
}

IoResult<std::string> read_text_limited(Files& files, const Path& path, std::size_t limit) {
  const IoError invalid{io_kind::invalid_data, std::nullopt};
  const FileStatus status = TRY(files.status(path));
  if (status.size > limit) return fail(invalid);
  // The file may grow after its size was checked. Asking for one byte more than the limit makes
  // that visible in the next check.
  std::string content = TRY(files.read(path, limit + 1));
  if (content.size() > limit || !is_valid_utf8(content)) return fail(invalid);
  return content;
}

}  // namespace quorvane
