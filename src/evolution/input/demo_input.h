#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "base/json.h"
#include "base/semaphore.h"
#include "evolution/input/input_reports.h"
#include "evolution/input/pending_orders.h"
#include "evolution/input/report_throttle.h"
#include "live/vendor_hosts.h"
#include "webview/window.h"

namespace quorvane {

namespace evo_code {
inline constexpr std::string_view busy = "evo_busy";
inline constexpr std::string_view room_unavailable = "evo_room_unavailable";
inline constexpr std::string_view demo_off = "evo_demo_off";
inline constexpr std::string_view rules_unsupported = "evo_rules_unsupported";
inline constexpr std::string_view betting_closed = "evo_betting_closed";
inline constexpr std::string_view amount_unsupported = "evo_amount_unsupported";
inline constexpr std::string_view insufficient_points = "evo_insufficient_points";
inline constexpr std::string_view session_expired = "evo_session_expired";
inline constexpr std::string_view input_unavailable = "evo_input_unavailable";
inline constexpr std::string_view input_unknown = "evo_input_unknown";
inline constexpr std::string_view partial = "evo_partial";
inline constexpr std::string_view not_accepted = "evo_not_accepted";
inline constexpr std::string_view cancel_unsupported = "evo_cancel_unsupported";
}  // namespace evo_code

namespace demo_menu_item {
inline constexpr std::string_view maintenance = "demo-session-maintenance";
inline constexpr std::string_view auto_bet = "demo-auto-bet";
// Not a switch: shows, in the main window, what its receivers make of the copied room videos.
inline constexpr std::string_view video_copy_review = "video-copy-review";
}  // namespace demo_menu_item

// The operator's two demo switches and whether native demo input may press on the page now.
struct DemoSwitchState {
  // Session maintenance presses stakes on a wallet that nothing shows to be a demo one, so it waits for the operator.
  bool maintenance_off = true;
  bool auto_bet_off = false;
  bool armed = false;
  // Raised whenever demo input stops or maintenance is toggled; work begun under an older value is outdated.
  std::uint64_t generation = 0;
};

// The managed state of native input on Evolution's page: the demo switches, the bookkeeping of the demo-input command,
// the one lock that every press on the vendor page needs, the pending demo orders and the report throttles. One per
// process, used on the loop only.
class DemoInput {
 public:
  DemoInput(EventLoop& loop, VendorHosts hosts, InputReports reports);
  DemoInput(const DemoInput&) = delete;
  DemoInput& operator=(const DemoInput&) = delete;

  EventLoop& loop() const { return loop_; }
  const VendorHosts& hosts() const { return hosts_; }
  const InputReports& reports() const { return reports_; }

  bool maintenance_off() const { return switches_.maintenance_off; }
  bool auto_bet_off() const { return switches_.auto_bet_off; }
  bool armed() const { return switches_.armed; }
  std::uint64_t generation() const { return switches_.generation; }
  void set_maintenance_off(bool off) { switches_.maintenance_off = off; }
  void set_auto_bet_off(bool off) { switches_.auto_bet_off = off; }
  void set_armed(bool armed) { switches_.armed = armed; }
  void raise_generation() { ++switches_.generation; }

  // Demo auto-betting is switched on; orders are refused "evo_demo_off" otherwise.
  bool demo_mode_enabled() const { return !auto_bet_off(); }

  // Disarms, raises the generation and sets both menu check marks back from the switches.
  void stop_demo_input();

  // The window whose menu holds the two check items, built from the switches here; replaces the one before.
  void replace_menu_items(std::weak_ptr<Window> window) { menu_window_ = std::move(window); }

  // The lock that every press on the vendor page needs, granted in the order asked. Callers that must not wait only
  // try it; a try never overtakes an order that waits, because a released lock goes straight to the first waiter.
  Semaphore lock;
  // Orders waiting in `lock_demo_input` now: background work steps aside while there are any.
  std::uint64_t waiting_orders = 0;

  // The demo-input command's bookkeeping.
  std::optional<std::string> last_player_id;
  std::optional<Instant> last_player_at;
  std::optional<Instant> last_action_at;

  PendingOrders pending;
  ReportThrottle refusal_throttle;
  ReportThrottle failure_throttle;

 private:
  // Sets both menu check marks from the switches.
  void show_switches();

  EventLoop& loop_;
  VendorHosts hosts_;
  InputReports reports_;
  DemoSwitchState switches_;
  std::weak_ptr<Window> menu_window_;
};

// The demo-input lock held by an order, with how long the order waited for it.
struct LockedDemoInput {
  Semaphore::Permit permit;
  std::uint64_t waited_ms = 0;
};

// Waits for the demo-input lock at most the smaller of (deadline - 1.5 s) and 4 s; a free lock is always taken.
// Fails with "evo_busy" after recording the refusal.
Task<Result<LockedDemoInput>> lock_demo_input(DemoInput& input, Instant deadline, std::string_view table_id,
                                              std::int64_t amount);

// How long an order with `left` until its deadline may wait for the lock.
Duration lock_wait_for(Duration left);

}  // namespace quorvane
