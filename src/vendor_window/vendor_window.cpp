/*
 * Keeps at most one vendor window and ties its life to the live state, the demo input and the
 * lobby and video hooks. open checks the address, remembers the site, and then either steers the
 * existing window or goes through open_new, which reopen also uses. While a window is being built
 * the coroutine is suspended, and the opening_ flag turns further attempts away. Navigations pass
 * through allow_navigation, which refuses anything but https and otherwise updates the live state
 * and may start the lobby. A close ends in on_window_closed, which drops the window and stops what
 * depended on it. The remaining methods send small scripts to the page and validate its replies.
 */
#include "vendor_window/vendor_window.h"

#include "base/text.h"
#include "live/failure_text.h"
#include "live/vendor_records.h"
#include "scripts/vendor/evolution_page.h"
#include "scripts/vendor/feed.h"
#include "scripts/vendor/order_relay.h"
#include "scripts/vendor/video.h"
#include "webview/evaluation.h"

namespace quorvane {
namespace {

constexpr std::string_view window_title = "Quorvane 업체 창";
// Used twice: handed to the evaluation and tested again when the reply is read.
constexpr std::size_t move_reply_cap_bytes = 256;
constexpr std::size_t reply_token_max = 32;
constexpr std::size_t speed_room_digits_max = 6;
constexpr std::size_t failure_text_limit = 120;
// A session screen at the page that was just opened belongs to the opening for this long.
constexpr Duration expected_page_grace = 20s;

// Limits text supplied by the page to 1 to 32 lower-case letters and underscores: "no_hook"
// passes, "No hook" does not.
bool is_reply_token(const Json& value) {
  const std::optional<std::string_view> text = as_text(value);
  return text && !text->empty() && text->size() <= reply_token_max &&
         std::ranges::all_of(*text, [](char c) { return is_ascii_lower(c) || c == '_'; });
}

// Builds an answer with the same three fields as a validated page reply, so callers handle one
// shape whether or not the page was asked.
Json move_answer(std::string_view flag, bool done, std::string_view why, std::string_view page) {
  return {{flag, done}, {"why", why}, {"page", page}};
}

}  // namespace

// Accepts a reply when it has exactly the expected shape and returns it unchanged; anything else,
// including a failed evaluation, becomes a JSON null.
Json read_page_move_reply(const EvalResult& reply, std::string_view flag) {
  if (!reply || reply->size() > move_reply_cap_bytes) return nullptr;
  const auto read = parse_json_strict(*reply, 2);
  // The size of three, together with the checks of the flag, "why" and "page", leaves no room for
  // an unexpected extra field.
  if (!read || !read->is_object() || read->size() != 3 || !member(*read, flag).is_boolean()) return nullptr;
  if (!is_reply_token(member(*read, "why"))) return nullptr;
  const Json& page = member(*read, "page");
  if (page != "room" && page != "lobby" && page != "game" && page != "login" && page != "none") return nullptr;
  return *read;
}

VendorWindow::VendorWindow(EventLoop& loop, Webview& webview, LiveManager& live, DemoInput& demo, VendorHooks hooks)
    : loop_(loop), webview_(webview), live_(live), demo_(demo), hooks_(std::move(hooks)) {}

// The callbacks in these options capture this object, so it has to outlive any window built from
// them. The two demo check marks show the opposite of the stored "off" flags.
WindowOptions VendorWindow::window_options(const Url& address, bool with_saved_geometry) {
  const std::optional<SavedGeometry>& saved = live_.state().geometry;
  WindowOptions options{
      .label = std::string(window_label::vendor),
      .title = std::string(window_title),
      .url = address,
      .inner_size = with_saved_geometry && saved ? saved->size : default_inner_size,
      .minimum_inner_size = minimum_inner_size,
      .position = with_saved_geometry && saved ? std::optional(saved->position) : std::nullopt,
      // The feed, then the functions of Evolution's page that native input and the round peek call, then the order
      // relay, which lives in the top frame only.
      .scripts = {{.text = std::string(scripts::vendor::feed), .frames = Frames::all},
                  {.text = std::string(scripts::vendor::evolution_page), .frames = Frames::all},
                  {.text = std::string(scripts::vendor::order_relay), .frames = Frames::top},
                  {.text = std::string(scripts::vendor::video), .frames = Frames::all}},
      .menu = Menu{.title = "데모",
                   .items = {{.id = std::string(demo_menu_item::maintenance),
                              .label = "데모 세션 유지 (2분30초 / 10,000P)",
                              .checked = !demo_.maintenance_off()},
                             {.id = std::string(demo_menu_item::auto_bet),
                              .label = "데모 자동 베팅 (AI 따라가기 · 서식 · 수동)",
                              .checked = !demo_.auto_bet_off()},
                             {.id = std::string(demo_menu_item::video_copy_review), .label = "영상 복사 점검"}},
                   .on_pressed = [this](const MenuItem& item) { on_menu_item(item); }},
      .allow_navigation = [this](const Url& target) { return allow_navigation(target); },
      .on_new_window_refused = [this](const Url& target) { on_new_window_refused(target); },
  };
  return options;
}

Task<Result<std::shared_ptr<Window>>> VendorWindow::build_window(const Url& address) {
  Result<std::shared_ptr<Window>> opened = co_await webview_.open_window(window_options(address, true));
  // Without saved geometry a second attempt would use the same options, so the first result is
  // final.
  if (opened || !live_.state().geometry) co_return opened;
  // A saved place may lie on a screen that is gone; the system's own placement is the fallback.
  live_.reports().log("vendor_open", {{"result", "retry"}, {"why", "geometry"}});
  co_return co_await webview_.open_window(window_options(address, false));
}

void VendorWindow::remember_site(const Url& address) {
  set_last_vendor_origin(address.origin());
  set_remembered_site(address.text());
  const std::string key = site_key(host_of_url(address));
  const VendorSiteRecord previous = replace_vendor_site_record({.site_address = address.text(), .site_key = key});
  // Runs for the first recorded site and for a change of site key. Another address with the same
  // key leaves the lobby open.
  if ((!previous.site_address || previous.site_key != key) && hooks_.close_lobby) hooks_.close_lobby("site_changed");
  if (const std::optional<std::string> evolution = normalize_evolution_url(address)) {
    set_expected_vendor_url(ExpectedVendorUrl{*evolution, loop_.now() + expected_page_grace});
  } else {
    // Clears what an earlier opening expected, so that it does not carry over to this site.
    set_expected_vendor_url(std::nullopt);
  }
}

Task<Result<>> VendorWindow::open(const Json& address, std::shared_ptr<Channel> channel) {
  const std::optional<std::string_view> text = as_text(address);
  const std::optional<Url> target = text ? Url::parse(*text) : std::nullopt;
  // The address is checked before any state changes. It must be https, name a host, carry no
  // credentials and stay within the size limit.
  if (!target || target->scheme != "https" || target->has_credentials() || target->host.empty() ||
      target->text().size() > address_max_bytes) {
    co_return fail(vendor_error::invalid_url);
  }
  // Tested before remember_site and bind_channel, so an attempt refused as busy leaves the
  // remembered site and the channel as they were.
  if (opening_) co_return fail(vendor_error::open_busy);
  remember_site(*target);
  live_.bind_channel(std::move(channel));
  live_.reports().log("vendor_open", {{"host", host_of_url(*target)}, {"window", window_ ? "reused" : "new"}});

  // An existing window is steered to the new address. Its menu and close handler were attached
  // when it was opened and need no renewal.
  if (window_) {
    live_.mark_opening();
    live_.mark_open();
    window_->focus();
    if (!window_->navigate(*target)) co_return fail(vendor_error::open_failed);
    co_return Result<>();
  }

  std::optional<Url> resumed;
  // The exchange runs first, so the hook gets a single chance, at the first open that needs a new
  // window. Later ones go straight to the requested address.
  if (!std::exchange(resume_decided_, true) && hooks_.resume_target) resumed = hooks_.resume_target(*target);
  co_return co_await open_new(resumed.value_or(*target));
}

// Unlike open, this neither remembers the site nor binds a channel nor consults the resume hook;
// it just builds a window at the given address.
Task<Result<>> VendorWindow::reopen(const Url& target) {
  if (window_ || webview_.find_window(window_label::vendor)) co_return fail("The live window is still open.");
  if (opening_) co_return fail(vendor_error::open_busy);
  co_return co_await open_new(target);
}

Task<Result<>> VendorWindow::open_new(const Url& address) {
  demo_.stop_demo_input();
  live_.mark_opening();
  // Set before the coroutine suspends and cleared as soon as it resumes, on success and failure
  // alike. Without it a second open arriving in between would find window_ empty and build another
  // window.
  opening_ = true;
  Result<std::shared_ptr<Window>> opened = co_await build_window(address);
  opening_ = false;
  if (!opened) {
    live_.reports().failure("vendor_open", "window", "failed",
                            {{"error", sanitize_failure_text(opened.error(), failure_text_limit)}});
    live_.reports().log("vendor_open", {{"result", "failed"}});
    // The window never counted as open, so the interface is told here.
    live_.mark_closed(vendor_close_reason::open_failed);
    live_.emit_state("closed", vendor_close_reason::open_failed);
    co_return fail(vendor_error::open_failed);
  }
  window_ = std::move(*opened);
  demo_.replace_menu_items(window_);
  // The handler is stored in the window itself, so a shared pointer captured here would keep the
  // window alive through its own handler list.
  window_->on_closed.add([this, weak = std::weak_ptr(window_)] {
    if (const std::shared_ptr<Window> closed = weak.lock()) on_window_closed(closed);
  });
  live_.mark_open();
  if (hooks_.on_opened) hooks_.on_opened(window_);
  co_return Result<>();
}

bool VendorWindow::allow_navigation(const Url& target) {
  // Video streams and demo input stop before the scheme is checked, so a refused navigation stops
  // them too.
  if (hooks_.stop_video_streams) hooks_.stop_video_streams();
  demo_.stop_demo_input();
  const std::string host = host_of_url(target);
  if (target.scheme != "https") {
    live_.reports().log("vendor_page", {{"event", "blocked"}, {"scheme", target.scheme}, {"host", host}});
    live_.reports().failure("vendor_page", "navigation", "blocked", {{"scheme", target.scheme}, {"host", host}});
    if (hooks_.report) {
      hooks_.report("vendor_nav_blocked", "업체 창이 https 가 아닌 주소로 가려다 막힘",
                    {{"scheme", target.scheme}, {"host", host}});
    }
    return false;
  }
  live_.mark_navigated();
  stamp_vendor_navigation(loop_.now());
  const std::uint64_t watch_generation = next_vendor_watch_generation();
  live_.reports().log("vendor_page", {{"event", "navigated"}, {"host", host}});
  // window_ is still empty while the window is being built, so a navigation in that phase skips
  // this hook; open_new calls on_opened once the window is stored.
  if (hooks_.on_navigated && window_) hooks_.on_navigated(window_, watch_generation);
  if (!is_vendor_game_url(live_.hosts(), target)) {
    // The claim may yield no site, in which case no lobby is started. Game pages do not get this
    // far.
    const std::optional<std::string> site = claim_lobby_start(site_key(host), loop_.now());
    if (site && hooks_.start_lobby) hooks_.start_lobby(*site);
  }
  return true;
}

void VendorWindow::on_new_window_refused(const Url& target) {
  // Arming is dropped for every refused window, even when the target is then ignored for not being
  // https.
  live_.drop_arming();
  if (!window_ || target.scheme != "https") return;
  // Sites open the game in a window of its own; here it takes the place of the page that asked for it.
  live_.reports().log("vendor_page", {{"event", "popup"}, {"host", host_of_url(target)}});
  (void)window_->navigate(target);
}

void VendorWindow::close() {
  if (!window_) return;
  // Stored before the window is told to close, so on_window_closed finds the reason even if the
  // event arrives during that call.
  close_reason_ = std::string(vendor_close_reason::requested);
  window_->close();
}

bool VendorWindow::focus() {
  if (!window_) return false;
  window_->focus();
  return true;
}

void VendorWindow::on_window_closed(const std::shared_ptr<Window>& closed) {
  // A close event from a window that is no longer the current one must not tear down the state of
  // its successor.
  if (closed != window_) return;
  if (const std::optional<Geometry> last = closed->last_geometry()) live_.remember_geometry(*last);
  // Emptied before the hooks run, so a hook that calls back, for example into focus, already sees
  // no window. The caller's own pointer keeps the closed window valid until this returns.
  window_.reset();
  clear_last_lobby_start();
  if (hooks_.close_lobby) hooks_.close_lobby("vendor_closed");
  if (hooks_.stop_video_streams) hooks_.stop_video_streams();
  demo_.stop_demo_input();
  // Taking the reason also clears it, so a later close that did not go through close() is recorded
  // as window_closed.
  const std::string reason =
      std::exchange(close_reason_, std::nullopt).value_or(std::string(vendor_close_reason::window_closed));
  live_.mark_closed(reason);
}

void VendorWindow::on_menu_item(const MenuItem& item) {
  if (item.id == demo_menu_item::video_copy_review) {
    if (const std::shared_ptr<Window> main = webview_.find_window(window_label::main)) {
      // The script tests for the receiver first, so it does nothing on a page that has not defined
      // it.
      main->evaluate("window.__quorvaneVideoReceiver && window.__quorvaneVideoReceiver.review()");
    }
    return;
  }
  const bool checked = item.checked.value_or(false);
  if (item.id == demo_menu_item::auto_bet) {
    demo_.set_auto_bet_off(!checked);
    if (window_) window_->set_menu_item_checked(demo_menu_item::auto_bet, checked);
    return;
  }
  if (item.id != demo_menu_item::maintenance || !window_) return;
  // Arming needs both the tick and an Evolution page. The menu mark is set from this value, so
  // ticking the item on any other page leaves it unticked.
  const bool armed = checked && is_evolution_page(live_.hosts(), window_.get());
  demo_.set_maintenance_off(!checked);
  demo_.set_armed(armed);
  // Raised before the script is built, so the page receives the new state together with the new
  // generation number.
  demo_.raise_generation();
  window_->set_menu_item_checked(demo_menu_item::maintenance, armed);
  window_->evaluate(fmt::format("window.__quorvaneDemoNativeSet && window.__quorvaneDemoNativeSet({},{});",
                                armed ? "true" : "false", demo_.generation()));
}

Task<Json> VendorWindow::reenter() {
  if (!window_) co_return move_answer("armed", false, "no_window", "none");
  // Holds the window across the suspension, during which on_window_closed may empty window_.
  const std::shared_ptr<Window> shown = window_;
  const EvalResult reply = co_await eval_with_callback(
      loop_, *shown,
      "window.__quorvaneReenter ? window.__quorvaneReenter() : {armed: false, why: 'no_hook', page: 'none'}",
      move_reply_cap_bytes);
  // An answer that fails validation comes back as null, which differs from the "no_hook" answer of
  // a page lacking the function.
  co_return read_page_move_reply(reply, "armed");
}

Task<Json> VendorWindow::speed_enter(const Json& idx) {
  const std::optional<std::string_view> room = as_text(idx);
  // The room is checked before the window, so "bad_idx" is reported even when no window is open.
  if (!room || !is_digits(*room, speed_room_digits_max)) co_return move_answer("moved", false, "bad_idx", "none");
  if (!window_) co_return move_answer("moved", false, "no_window", "none");
  const std::optional<Url> shown_at = window_->url();
  // The script is sent just to a page whose current host belongs to the speed vendor; a window
  // without an address is answered the same way, with "no_view".
  if (!shown_at || !is_speed_vendor_host(live_.hosts(), shown_at->host)) {
    co_return move_answer("moved", false, "no_view", "none");
  }
  const std::shared_ptr<Window> shown = window_;
  // The doubled braces are the formatter's escape for single ones. The room goes in as a quoted
  // JSON string, so room 12 yields the call __quorvaneSpeedEnter("12").
  const EvalResult reply =
      co_await eval_with_callback(loop_, *shown,
                                  fmt::format("window.__quorvaneSpeedEnter ? window.__quorvaneSpeedEnter({}) : "
                                              "{{moved: false, why: 'no_hook', page: 'none'}}",
                                              to_json_text(*room)),
                                  move_reply_cap_bytes);
  co_return read_page_move_reply(reply, "moved");
}

}  // namespace quorvane
