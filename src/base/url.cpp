/*
 * Takes an address apart and writes it back in normal form. Parsing eats one string from both
 * ends: the scheme goes first, then the fragment and the query from the tail, and what is left is
 * split into authority and path. Each part is percent-encoded as it is cut, so writing the text
 * only joins the parts again.
 */
#include "base/url.h"

#include <boost/url/parse.hpp>
#include <boost/url/src.hpp>
#include <fmt/format.h>

#include "base/text.h"

namespace quorvane {
namespace {

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

// Drops what browsers drop from a typed address: blanks around it, and tabs and line breaks anywhere.
std::string without_stray_blanks(std::string_view text) {
  // The cast keeps the bytes of non-ASCII characters, negative where char is signed, from counting
  // as blanks.
  const auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  std::string kept(text);
  std::erase_if(kept, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  return kept;
}

std::string percent_encode(std::string_view text, std::string_view also) {
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A '%' is left alone unless `also` lists it, so escapes already in the address are not
    // escaped twice.
    const bool escaped = byte <= ' ' || byte >= 0x7F || contains(also, {&c, 1});
    encoded += escaped ? fmt::format("%{:02X}", byte) : std::string(1, c);
  }
  return encoded;
}

// Removes from `text` whatever follows the first `mark`, and returns it.
std::optional<std::string> cut_after(std::string& text, char mark, std::string_view escaped) {
  const std::size_t at = text.find(mark);
  if (at == std::string::npos) return std::nullopt;
  std::string tail = percent_encode(text.substr(at + 1), escaped);
  text.resize(at);
  return tail;
}

std::string without_dot_segments(std::string_view path) {
  std::string resolved;
  bool ends_in_folder = true;
  // "/a/./b/../c/.." grows to "/a/b", falls back to "/a", becomes "/a/c" and ends as "/a/". An
  // empty path still gives one empty segment, and so "/".
  for (const std::string_view segment : split(path.substr(path.empty() ? 0 : 1), '/')) {
    const std::string dots = replace_all(to_ascii_lower(segment), "%2e", ".");
    ends_in_folder = dots == "." || dots == "..";
    if (dots == ".." && !resolved.empty()) resolved.resize(resolved.rfind('/'));
    if (!ends_in_folder) resolved.append("/").append(segment);
  }
  return ends_in_folder ? resolved + "/" : resolved;
}

bool read_authority(std::string_view text, Url& url) {
  if (const std::size_t at = text.rfind('@'); at != std::string_view::npos) {
    constexpr std::string_view escaped = "\"<>`{}:;=@[\\]^|";
    std::string user(text.substr(0, at));
    url.password = cut_after(user, ':', escaped).value_or("");
    url.user = percent_encode(user, escaped);
    text.remove_prefix(at + 1);
  }
  const auto authority = boost::urls::parse_authority(text);
  if (!authority) return false;

  if (authority->host_type() == boost::urls::host_type::ipv6) {
    url.host = "[" + authority->host_ipv6_address().to_string() + "]";
  } else {
    url.host = to_ascii_lower(authority->host());
    // The host is compared after decoding, so "game.test%2f.other.test" is refused for the slash
    // it hides.
    if (url.host != percent_encode(url.host, "#%/:<>?@[\\]^|")) return false;
  }
  if (authority->port().empty()) return true;
  url.port = parse_integer<std::uint16_t>(std::string_view(authority->port()));
  if (!url.port) return false;
  // A scheme without a default compares as empty, which never equals a port that was read.
  if (url.port == default_port(url.scheme)) url.port.reset();
  return true;
}

std::string host_and_port(const Url& url) { return url.port ? fmt::format("{}:{}", url.host, *url.port) : url.host; }

}  // namespace

// Boost.URL reads the host and the port. It refuses much that browsers accept in the other parts, so those are cut
// here.
std::optional<Url> Url::parse(std::string_view text) {
  std::string rest = without_stray_blanks(text);
  const std::size_t colon = rest.find(':');
  // A colon was found, so `rest` has a first character to look at.
  if (colon == std::string::npos || !is_ascii_letter(rest.front())) return std::nullopt;

  Url url{.scheme = to_ascii_lower(rest.substr(0, colon))};
  if (!is_identifier(url.scheme, colon, "+-.")) return std::nullopt;
  rest.erase(0, colon + 1);
  // The fragment goes first, because a '?' after the '#' is part of it.
  url.fragment = cut_after(rest, '#', "\"<>`");
  url.query = cut_after(rest, '?', "\"<>'");

  const bool is_web = default_port(url.scheme).has_value();
  if (is_web) {
    std::ranges::replace(rest, '\\', '/');
    // Any number of leading slashes, even none, counts as two for a web address, so
    // "https:game.test" has a host.
    rest.replace(0, rest.find_first_not_of('/'), "//");
  }
  if (!rest.starts_with("//")) {
    url.path = percent_encode(rest, "");
    return url;
  }

  const std::size_t path_start = std::min(rest.find('/', 2), rest.size());
  if (!read_authority(rest.substr(2, path_start - 2), url) || (is_web && url.host.empty())) return std::nullopt;
  // Other schemes keep an empty path when nothing follows the host.
  if (is_web || path_start < rest.size()) {
    url.path = without_dot_segments(percent_encode(rest.substr(path_start), "\"<>`{}"));
  }
  return url;
}

std::string Url::origin() const { return host.empty() ? "null" : scheme + "://" + host_and_port(*this); }

std::string Url::text() const {
  std::string written = scheme + (host.empty() && scheme != "file" ? ":" : "://");
  if (has_credentials()) written += user + (password.empty() ? "" : ":") + password + "@";
  written += host_and_port(*this) + path;
  if (query) written += "?" + *query;
  if (fragment) written += "#" + *fragment;
  return written;
}

}  // namespace quorvane
