#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// An absolute address, normalised as a browser does it: scheme and host in lower case, no default port, no dot
// segments, "/" for the empty path of a web address. The parts stay percent-encoded.
struct Url {
  // Gives nothing for a relative or malformed address, and for a host that is not yet in its ASCII form.
  static std::optional<Url> parse(std::string_view text);

  std::string scheme;
  std::string user;
  std::string password;
  // Empty when there is none; an IPv6 address keeps its brackets.
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;
  // Present, and empty, after a bare "?" or "#".
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool has_credentials() const { return !user.empty() || !password.empty(); }
  // "https://host:port"; "null" without a host.
  std::string origin() const;
  std::string text() const;

  bool operator==(const Url&) const = default;
};

}  // namespace quorvane
