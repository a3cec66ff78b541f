#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/event_loop.h"
#include "base/json.h"
#include "base/result.h"
#include "base/semaphore.h"
#include "live/execution/dispatch.h"
#include "live/live_state.h"
#include "live/vendor_hosts.h"
#include "reports/failure.h"
#include "reports/host_log.h"

namespace quorvane {

namespace live_error {
inline constexpr std::string_view execution_changed = "live_execution_changed";
inline constexpr std::string_view vendor_closed = "live_vendor_closed";
inline constexpr std::string_view not_armed = "live_not_armed";
inline constexpr std::string_view invalid_batch = "live_invalid_batch";
}  // namespace live_error

// How the live session reaches the event log and the failure events.
struct LiveReports {
  std::function<void(std::string_view flow, std::string_view stage, std::string_view reason, FailureFields fields)>
      failure;
  std::function<void(std::string_view event, LogFields fields)> log;
};

// The store's failure events, through the live session's reports.
FailureSink store_failures(const LiveReports& reports);

// Whether a resume review is running, and when the last one began.
struct ReviewThrottle {
  bool is_running = false;
  std::optional<Instant> last_start;
};

// What the Evolution input side makes of a validated batch before the live state sees it: it drops the demo orders
// whose result never came and puts a payout event behind each result that settles others. Gives the whole batch back.
using ResultSettlement = std::function<Json(Json batch)>;

// The live session: the vendor window's state, the arming, and the channel to the interface. Used on the loop only;
// nothing here waits, so each operation sees and leaves the state whole.
class LiveManager {
 public:
  static constexpr std::size_t order_permits = 24;

  // Without a store every live order is refused, as after a failed opening.
  LiveManager(EventLoop& loop, VendorHosts hosts, LiveReports reports, std::optional<SharedStore> store = std::nullopt);
  LiveManager(const LiveManager&) = delete;
  LiveManager& operator=(const LiveManager&) = delete;

  EventLoop& loop() const { return loop_; }
  const VendorHosts& hosts() const { return hosts_; }
  const LiveReports& reports() const { return reports_; }
  LiveState& state() { return state_; }
  const LiveState& state() const { return state_; }

  // Drops any arming and raises the execution generation.
  void drop_arming();
  // Sets the feed-protection-held flag, drops any arming and raises the generation.
  void hold_for_feed_protection();
  // Fails when the generation moved on since `expected`, or when the vendor window is not open.
  Result<> check_generation(std::uint64_t expected) const;

  // The window epoch while the vendor window is open.
  std::optional<std::uint64_t> vendor_window_epoch() const;
  // Whether a page event named an Evolution table at or after `since`.
  bool evolution_feed_since(Instant since) const;

  // Makes `channel` the one the interface listens on; returns the one it replaces.
  std::shared_ptr<Channel> bind_channel(std::shared_ptr<Channel> channel);
  // Sends on the bound channel, when there is one.
  void emit(const Json& event) const;
  // {"type":"state","state":...,"reason":...}
  void emit_state(std::string_view window_state, std::optional<std::string_view> reason = std::nullopt) const;

  // The window is being built: the arming drops and the epoch moves on.
  void mark_opening();
  void mark_open();
  // A new document of the top frame was accepted: the arming drops and the epoch moves on.
  void mark_navigated();
  // Does nothing to the arming or the channel when the window was not open, but still moves the epoch on.
  void mark_closed(std::string_view reason);
  // The application ends: the window counts as closed and the interface hears it once.
  void shut_down();

  // Kept for the next opening when the window stood somewhere plausible.
  void remember_geometry(const Geometry& geometry);

  // Validates one batch of page events, settles it, keeps what it says about rounds and feeds, and forwards it to the
  // interface. Fails with `live_error::invalid_batch` and changes nothing when the batch is malformed.
  Result<> publish(Json batch);

  // Set once at setup; without one a batch goes on as the page sent it.
  void set_result_settlement(ResultSettlement settle) { settle_results_ = std::move(settle); }
  const ResultSettlement& result_settlement() const { return settle_results_; }

  // Order locks: the copy flow only tries the first; orders take the dispatch lock and one of the permits.
  Semaphore copy_lock;
  Semaphore dispatch_lock;
  Semaphore permits;
  ReviewThrottle review;
  // Not open when the store did not open; every live order is refused then.
  SharedStore store;

 private:
  void raise_generation();

  EventLoop& loop_;
  VendorHosts hosts_;
  LiveReports reports_;
  LiveState state_;
  ResultSettlement settle_results_;
};

// Sends one live event and records a send that a living page refused as the failure `live_sink`; to a page that has
// gone it sends nothing and records nothing. Never fails toward the caller.
void live_event_send(Channel& channel, const Json& event, const LiveReports& reports);

}  // namespace quorvane
