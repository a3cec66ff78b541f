/*
 * Answers the requests that the browser pauses for a window's pages, and makes ready the files
 * that a page of the program's own origin will ask for. A paused request is refused, let through
 * to the network, or fulfilled from the program's assets, with the window's navigation policy
 * asked first for top documents. Files made ready on the loop's offloaded side wait in the
 * engine's prepared_ map as base64 text, and serving takes them out of it. A menu window is kept
 * apart: it gets its built-in page and script, and never a prepared file.
 */
#include "base/start_trace.h"
#include "base/text.h"
#include "scripts/webview/menu.h"
#include "webview/devtools/base64.h"
#include "webview/devtools/engine.h"

namespace quorvane::devtools {
namespace {

// Works one character at a time, so an ampersand that it writes itself is not escaped again: a<b&c
// becomes a&lt;b&amp;c. A single quote stays as it is, which suits the title element where the
// result goes.
std::string escape_html(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// The page of a menu window; its script comes from the same origin, and nothing else may load. Its labels are Korean:
// the Korean face that Windows has and the one Debian installs come before the system's own, which may have no Hangul.
Asset menu_page(std::string_view title) {
  return {.content_type = "text/html; charset=utf-8",
          .body =
              "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\"><meta name=\"google\" "
              "content=\"notranslate\"><title>" +
              escape_html(title) +
              "</title><style>body{margin:0;font:14px \"Malgun Gothic\",\"Noto Sans CJK KR\",system-ui,sans-serif;"
              "background:#1b1b1b;color:#eee}"
              ".items{display:flex;flex-direction:column;padding:6px}button{all:unset;padding:8px 12px;"
              "border-radius:4px;cursor:default}button:hover{background:#333}</style>"
              "<script src=\"" +
              std::string(menu_script_path) + "\" defer></script></head><body></body></html>",
          .headers = {{"Content-Security-Policy", "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'"}}};
}
// How long files made ready for a page wait for their request.
constexpr Duration prepared_limit = 10s;

// The files of the own origin that a page names in its src and href attributes, as paths: those beside the page
// ("./") and those from the root ("/"). Pages are left out: each serving of a page has its own nonces.
std::vector<std::string> named_files(std::string_view page, std::string_view page_path) {
  // For /app/index.html the folder is /app/, and a name such as ./a.js becomes /app/a.js. Without
  // a slash, rfind gives npos, adding one wraps to 0, and the folder is empty.
  const std::string_view folder = page_path.substr(0, page_path.rfind('/') + 1);
  std::vector<std::string> paths;
  for (const std::string_view attribute : {std::string_view("src=\""), std::string_view("href=\"")}) {
    for (std::size_t at = page.find(attribute); at != std::string_view::npos; at = page.find(attribute, at + 1)) {
      const std::size_t begin = at + attribute.size();
      const std::size_t end = page.find('"', begin);
      // An attribute whose quote never closes ends the search for that attribute, as no later
      // match could have a closing quote either.
      if (end == std::string_view::npos) break;
      const std::string_view named = page.substr(begin, end - begin);
      std::string path;
      if (named.starts_with("./")) path = std::string(folder) + std::string(named.substr(2));
      if (named.starts_with('/') && !named.starts_with("//")) path = std::string(named);
      // Prepared files are found again by the path of a request alone, so a name with a query or a
      // fragment is passed over, as is one that climbs out of a folder.
      const bool plain = path.find_first_of("?#") == std::string::npos && !contains(path, "/../");
      if (!path.empty() && plain && !path.ends_with(".html")) paths.push_back(std::move(path));
    }
  }
  return paths;
}

}  // namespace

void Engine::prepare_named_files(const Url& page) {
  if (page.origin() != own_origin || !services_.assets) return;
  // The offloaded part works only with what it captured: the weak pointer is not locked there, and
  // the engine's map changes only in the function posted back to the loop. If the engine goes in
  // the meantime, the result is dropped.
  loop_.offload([weak = weak_from_this(), assets = services_.assets, path = page.path, &loop = loop_] {
    std::vector<std::pair<std::string, PreparedFile>> ready;
    if (const std::optional<Asset> html = assets->find(path)) {
      for (std::string& named : named_files(html->body, path)) {
        if (std::optional<Asset> asset = assets->find(named)) {
          ready.emplace_back(std::move(named), PreparedFile{.content_type = std::move(asset->content_type),
                                                            .headers = std::move(asset->headers),
                                                            .base64_body = to_base64(asset->body)});
        }
      }
    }
    loop.post([weak, ready = std::move(ready)]() mutable {
      const auto engine = weak.lock();
      if (!engine) return;
      for (auto& [named, file] : ready) engine->prepared_.insert_or_assign(std::move(named), std::move(file));
      engine->loop_.start_timer(engine->loop_.now() + prepared_limit, [weak] {
        if (const auto later = weak.lock()) later->prepared_.clear();
      });
    });
  });
}

// A paused request waits in the browser until it is continued, failed or fulfilled, so each path
// through here must end in exactly one of the three.
void Engine::handle_request(const std::string& session, const Json& params) {
  const std::string request = text_of(member(params, "requestId"));
  const Json& details = member(params, "request");
  const SessionInfo& info = sessions_.at(session);
  const std::shared_ptr<PageWindow> window = info.window.lock();
  const std::optional<Url> url = Url::parse(text_of(member(details, "url")) + text_of(member(details, "urlFragment")));
  const auto go_on = [&] { connection_.send(session, "Fetch.continueRequest", {{"requestId", request}}); };
  if (!window || !url) return go_on();

  const bool is_top_document = text_of(member(params, "resourceType")) == "Document" && info.is_page &&
                               text_of(member(params, "frameId")) == window->target_id();
  // This comes before the policy and does not call refuse_navigation, so the window is not told of
  // a refused navigation.
  if (is_top_document && url->origin() == own_origin && url->path == first_page_path) {
    connection_.send(session, "Fetch.failRequest", {{"requestId", request}, {"errorReason", "Aborted"}});
    return;
  }
  if (is_top_document) {
    // A menu window may show its one page and nothing else. For other windows a missing
    // allow_navigation lets every address through.
    const bool allowed = window->role() == WindowRole::menu
                             ? url->origin() == own_origin && url->path == menu_page_path
                             : !window->options().allow_navigation || window->options().allow_navigation(*url);
    if (!allowed) {
      connection_.send(session, "Fetch.failRequest", {{"requestId", request}, {"errorReason", "Aborted"}});
      return window->refuse_navigation(text_of(member(params, "networkId")), *url);
    }
  }
  if (url->origin() == own_origin) return serve(session, request, window, *url);
  go_on();
}

// The program's own origin is answered here, from the program's assets: it has no server and no port.
void Engine::serve(const std::string& session, const std::string& request, const std::shared_ptr<PageWindow>& window,
                   const Url& url) {
  std::optional<Asset> asset;
  std::optional<std::string> base64_body;
  // A prepared file is moved out and erased, so it answers one request; a second request for the
  // same path goes to the assets and encodes the body anew.
  if (const auto prepared = prepared_.find(url.path);
      prepared != prepared_.end() && window->role() != WindowRole::menu) {
    asset =
        Asset{.content_type = std::move(prepared->second.content_type), .headers = std::move(prepared->second.headers)};
    base64_body = std::move(prepared->second.base64_body);
    prepared_.erase(prepared);
  } else if (window->role() == WindowRole::menu && url.path == menu_page_path) {
    asset = menu_page(window->options().title);
  } else if (window->role() == WindowRole::menu && url.path == menu_script_path) {
    asset = Asset{.content_type = "text/javascript; charset=utf-8", .body = std::string(scripts::webview::menu)};
  } else if (services_.assets) {
    asset = services_.assets->find(url.path);
  }
  // Reached when the path has no asset, and also when the program gave no asset source at all. The
  // request is still answered, with an empty body.
  if (!asset) {
    connection_.send(session, "Fetch.fulfillRequest",
                     {{"requestId", request},
                      {"responseCode", 404},
                      {"responseHeaders", Json::array({{{"name", "Content-Type"}, {"value", "text/plain"}}})},
                      {"body", ""}});
    return;
  }
  mark_start_step("served:" + url.path);
  Json headers = Json::array({{{"name", "Content-Type"}, {"value", asset->content_type}}});
  for (const auto& [name, value] : asset->headers) headers.push_back({{"name", name}, {"value", value}});
  connection_.send(session, "Fetch.fulfillRequest",
                   {{"requestId", request},
                    {"responseCode", 200},
                    {"responseHeaders", std::move(headers)},
                    {"body", base64_body ? std::move(*base64_body) : to_base64(asset->body)}});
}

}  // namespace quorvane::devtools
