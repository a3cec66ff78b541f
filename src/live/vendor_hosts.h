#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "platform/files.h"
#include "webview/window.h"

namespace quorvane {

// The vendors' host names, from resources/vendor-hosts.json. Every name is lower case, without trailing dots.
struct VendorHosts {
  // Evolution's game domains; a host equal to one or under it is Evolution's.
  std::vector<std::string> evolution_domains;
  // The second vendor's speed-game host; its sub-domains count too.
  std::string speed_host;
  // The exact hosts of the second vendor's game pages.
  std::vector<std::string> speed_game_hosts;
};

// Fails with a sentence for the operator's log: a file that is missing, is not strict JSON, or names no host.
Result<VendorHosts> read_vendor_hosts(Files& files, const Path& resources_folder);

// Lower case, without trailing dots; empty for an address without a host.
std::string host_of_url(const Url& address);

bool is_evolution_host(const VendorHosts& hosts, std::string_view host);
// The host, in any letter case and with trailing dots, equals the speed-game host or lies under it.
bool is_speed_vendor_host(const VendorHosts& hosts, std::string_view host);

// An https page on one of Evolution's domains, or any https page under "/frontend/evo/".
bool is_evolution_address(const VendorHosts& hosts, const Url& address);
// The vendor page rule: the window is "live-vendor" and shows such a page. False while its address is unknown.
bool is_evolution_page(const VendorHosts& hosts, const Window* window);
// A game page of either vendor, over any scheme: Evolution's domains or path, or one of the speed-game hosts.
bool is_vendor_game_url(const VendorHosts& hosts, const Url& address);

// True when one item of the fragment, split at "&", is exactly "app=baccarat.multiplay".
bool has_multiplay_fragment(std::string_view fragment);
// Origin and path of an https page under "/frontend/evo/", with "#app=baccarat.multiplay" when the address names that
// app; the query is dropped. Nothing for any other address.
std::optional<std::string> normalize_evolution_url(const Url& address);

// The host reduced to its site: the last two labels, or three when the last has two characters and the one before
// it fewer than four ("casino.co.kr"). A host of fewer than three labels stays whole.
std::string site_key(std::string_view host);

}  // namespace quorvane
