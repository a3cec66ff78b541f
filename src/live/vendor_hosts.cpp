#include "live/vendor_hosts.h"

#include "base/record.h"
#include "base/text.h"

namespace quorvane {
namespace {

constexpr std::string_view hosts_file = "vendor-hosts.json";
constexpr std::size_t hosts_file_max_bytes = 16 * 1024;
constexpr std::string_view evolution_path = "/frontend/evo/";

struct HostsFile {
  std::vector<std::string> evolution_domains;
  std::string speed_host;
  std::vector<std::string> speed_game_hosts;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("evolutionDomains", &HostsFile::evolution_domains),
                      field("speedHost", &HostsFile::speed_host),
                      field("speedGameHosts", &HostsFile::speed_game_hosts)};
  }
};

std::string without_trailing_dots(std::string_view host) {
  while (host.ends_with('.')) host.remove_suffix(1);
  return to_ascii_lower(host);
}

bool is_plain_host(std::string_view host) {
  return !host.empty() && host == without_trailing_dots(host) && is_identifier(host, 253, ".-");
}

bool equals_or_lies_under(std::string_view host, std::string_view domain) {
  return host == domain ||
         (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

Result<VendorHosts> read_vendor_hosts(Files& files, const Path& resources_folder) {
  const Path path = resources_folder / std::string(hosts_file);
  const auto text = files.read(path, hosts_file_max_bytes + 1);
  if (!text || text->size() > hosts_file_max_bytes) return fail("The vendor host list cannot be read.");
  const auto read = parse_record<HostsFile>(*text);
  if (!read) return fail("The vendor host list is not valid.");
  const bool plain = std::ranges::all_of(read->evolution_domains, is_plain_host) && is_plain_host(read->speed_host) &&
                     std::ranges::all_of(read->speed_game_hosts, is_plain_host);
  if (!plain || read->evolution_domains.empty()) return fail("The vendor host list is not valid.");
  return VendorHosts{read->evolution_domains, read->speed_host, read->speed_game_hosts};
}

std::string host_of_url(const Url& address) { return without_trailing_dots(address.host); }

bool is_evolution_host(const VendorHosts& hosts, std::string_view host) {
  const std::string plain = without_trailing_dots(host);
  return !plain.empty() && std::ranges::any_of(hosts.evolution_domains, [&](const std::string& domain) {
    return equals_or_lies_under(plain, domain);
  });
}

bool is_speed_vendor_host(const VendorHosts& hosts, std::string_view host) {
  const std::string plain = without_trailing_dots(host);
  return !plain.empty() && equals_or_lies_under(plain, hosts.speed_host);
}

bool is_evolution_address(const VendorHosts& hosts, const Url& address) {
  return address.scheme == "https" &&
         (is_evolution_host(hosts, address.host) || address.path.starts_with(evolution_path));
}

bool is_evolution_page(const VendorHosts& hosts, const Window* window) {
  if (!window || window->label() != window_label::vendor) return false;
  const std::optional<Url> address = window->url();
  return address && is_evolution_address(hosts, *address);
}

bool is_vendor_game_url(const VendorHosts& hosts, const Url& address) {
  const std::string host = host_of_url(address);
  return is_evolution_host(hosts, host) ||
         std::ranges::find(hosts.speed_game_hosts, host) != hosts.speed_game_hosts.end() ||
         address.path.starts_with(evolution_path);
}

bool has_multiplay_fragment(std::string_view fragment) {
  return std::ranges::any_of(split(fragment, '&'),
                             [](std::string_view item) { return item == "app=baccarat.multiplay"; });
}

std::optional<std::string> normalize_evolution_url(const Url& address) {
  if (address.scheme != "https" || address.host.empty() || !address.path.starts_with(evolution_path)) {
    return std::nullopt;
  }
  std::string normalized = address.origin() + address.path;
  if (address.fragment && has_multiplay_fragment(*address.fragment)) normalized += "#app=baccarat.multiplay";
  return normalized;
}

std::string site_key(std::string_view host) {
  const std::string plain = without_trailing_dots(host);
  const std::vector<std::string_view> labels = split(plain, '.');
  if (labels.size() < 3) return plain;
  const std::size_t last = labels.size() - 1;
  const bool country_second_level = labels[last].size() == 2 && labels[last - 1].size() < 4;
  const std::size_t kept = country_second_level ? 3 : 2;
  std::string key;
  for (std::size_t index = labels.size() - kept; index < labels.size(); ++index) {
    key.append(key.empty() ? "" : ".").append(labels[index]);
  }
  return key;
}

}  // namespace quorvane
