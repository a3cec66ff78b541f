#include "supervision/vendor_lobby.h"

#include "base/text.h"
#include "live/failure_text.h"
#include "live/vendor_hosts.h"

namespace quorvane {
namespace {

constexpr std::size_t error_text_limit = 120;

// The browser has no switch to mute one window, so the lobby's own media are kept muted instead.
constexpr std::string_view mute_script =
    "(function(){var m=function(){var v=document.querySelectorAll('audio,video');"
    "for(var i=0;i<v.length;i++){try{v[i].muted=true}catch(_){}}};"
    "document.addEventListener('play',function(e){try{e.target.muted=true}catch(_){}},true);"
    "document.addEventListener('DOMContentLoaded',m);m()})()";

}  // namespace

WindowOptions VendorLobby::window_options(const Url& site) {
  return {.label = std::string(window_label::lobby),
          .title = std::string(title),
          .url = site,
          .inner_size = inner_size,
          .focus = InitialFocus::left,
          .scripts = {{.text = std::string(mute_script), .frames = Frames::all}},
          .allow_navigation = [](const Url& target) { return navigation_allowed(target); },
          .on_new_window_refused = [](const Url&) {}};
}

void VendorLobby::start(const std::string& site_address) {
  const std::optional<Url> site = Url::parse(site_address);
  if (!site) return;
  const std::string host = host_of_url(*site);
  if (const std::shared_ptr<Window> lobby = services_.webview.find_window(window_label::lobby)) {
    const Result<> loaded = lobby->navigate(*site);
    services_.reports.write_log("vendor_lobby",
                                {{"event", "reload"}, {"host", host}, {"ok", loaded ? "true" : "false"}});
    if (!loaded) {
      services_.reports.record_failure(
          "vendor_lobby", "reload", "navigate_failed",
          {{"host", host}, {"error", sanitize_failure_text(loaded.error(), error_text_limit)}});
    }
    return;
  }
  if (opening_ || !services_.webview.find_window(window_label::vendor)) return;
  opening_ = true;
  services_.loop.spawn(open(*site));
}

Task<> VendorLobby::open(Url site) {
  const std::string host = host_of_url(site);
  const Result<std::shared_ptr<Window>> opened = co_await services_.webview.open_window(window_options(site));
  opening_ = false;
  if (!opened) {
    const std::string error = sanitize_failure_text(opened.error(), error_text_limit);
    services_.reports.write_log(
        "vendor_lobby",
        {{"event", "open_failed"}, {"host", host}, {"error", "\"" + replace_all(error, "\"", "'") + "\""}});
    services_.reports.record_failure("vendor_lobby", "open", "build_failed", {{"host", host}, {"error", error}});
    co_return;
  }
  services_.reports.write_log("vendor_lobby", {{"event", "open"}, {"host", host}});
}

void VendorLobby::close(std::string_view why) {
  const std::shared_ptr<Window> lobby = services_.webview.find_window(window_label::lobby);
  if (!lobby) return;
  lobby->close();
  services_.reports.write_log("vendor_lobby", {{"event", "close"}, {"why", std::string(why)}});
}

}  // namespace quorvane
