#include "base/start_trace.h"
#include "scripts/webview/menu.h"
#include "webview/devtools/base64.h"
#include "webview/devtools/engine.h"

namespace quorvane::devtools {
namespace {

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
}  // namespace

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
  if (is_top_document && url->origin() == own_origin && url->path == first_page_path) {
    connection_.send(session, "Fetch.failRequest", {{"requestId", request}, {"errorReason", "Aborted"}});
    return;
  }
  if (is_top_document) {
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
  if (window->role() == WindowRole::menu && url.path == menu_page_path) {
    asset = menu_page(window->options().title);
  } else if (window->role() == WindowRole::menu && url.path == menu_script_path) {
    asset = Asset{.content_type = "text/javascript; charset=utf-8", .body = std::string(scripts::webview::menu)};
  } else if (services_.assets) {
    asset = services_.assets->find(url.path);
  }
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
                    {"body", to_base64(asset->body)}});
}

}  // namespace quorvane::devtools
