#include "live/live_manager.h"

#include <limits>

#include "live/page_events.h"

namespace quorvane {
namespace {

constexpr int plausible_offset = 30000;
constexpr Size plausible_minimum{960, 640};
constexpr int plausible_maximum = 20000;

bool is_plausible(const Geometry& geometry) {
  const auto [x, y] = geometry.position;
  const auto [width, height] = geometry.inner_size;
  return std::abs(x) <= plausible_offset && std::abs(y) <= plausible_offset && width >= plausible_minimum.width &&
         height >= plausible_minimum.height && width <= plausible_maximum && height <= plausible_maximum;
}

}  // namespace

FailureSink store_failures(const LiveReports& reports) {
  return [failure = reports.failure](LiveFailure event) {
    if (failure) failure(event.flow, event.stage, event.reason, std::move(event.fields));
  };
}

LiveManager::LiveManager(EventLoop& loop, VendorHosts hosts, LiveReports reports, std::optional<SharedStore> store)
    : copy_lock(loop),
      dispatch_lock(loop),
      permits(loop, order_permits),
      store(store ? std::move(*store) : SharedStore(store_failures(reports))),
      loop_(loop),
      hosts_(std::move(hosts)),
      reports_(std::move(reports)) {}

void LiveManager::raise_generation() {
  // At the largest value the generation cannot tell a newer state apart, so orders are held instead.
  if (state_.generation == std::numeric_limits<std::uint64_t>::max()) {
    state_.feed_protection_held = true;
  } else {
    ++state_.generation;
  }
}

void LiveManager::drop_arming() {
  state_.arming.reset();
  raise_generation();
}

void LiveManager::hold_for_feed_protection() {
  state_.feed_protection_held = true;
  drop_arming();
}

Result<> LiveManager::check_generation(std::uint64_t expected) const {
  if (state_.generation != expected) return fail(live_error::execution_changed);
  if (!state_.vendor_open) return fail(live_error::vendor_closed);
  return {};
}

std::optional<std::uint64_t> LiveManager::vendor_window_epoch() const {
  if (!state_.vendor_open) return std::nullopt;
  return state_.window_epoch;
}

bool LiveManager::evolution_feed_since(Instant since) const {
  return state_.last_evolution_feed && *state_.last_evolution_feed >= since;
}

std::shared_ptr<Channel> LiveManager::bind_channel(std::shared_ptr<Channel> channel) {
  return std::exchange(state_.channel, std::move(channel));
}

void LiveManager::emit(const Json& event) const {
  // A copy, because a send may end in code that binds another channel.
  if (const std::shared_ptr<Channel> channel = state_.channel) live_event_send(*channel, event, reports_);
}

void LiveManager::emit_state(std::string_view window_state, std::optional<std::string_view> reason) const {
  Json event = {{"type", "state"}, {"state", window_state}};
  if (reason) event["reason"] = *reason;
  emit(event);
}

void LiveManager::mark_opening() {
  drop_arming();
  ++state_.window_epoch;
  state_.opened_at = loop_.now();
  emit_state("opening");
}

void LiveManager::mark_open() {
  state_.vendor_open = true;
  emit_state("open");
}

void LiveManager::mark_navigated() {
  drop_arming();
  ++state_.window_epoch;
  if (state_.vendor_open) emit_state("navigated");
}

void LiveManager::mark_closed(std::string_view reason) {
  ++state_.window_epoch;
  if (!std::exchange(state_.vendor_open, false)) return;
  drop_arming();
  reports_.log("vendor_close", {{"reason", std::string(reason)}});
  reports_.failure("vendor_close", "window", reason, {});
  emit_state("closed", reason);
}

void LiveManager::shut_down() {
  ++state_.window_epoch;
  state_.vendor_open = false;
  drop_arming();
  if (const std::shared_ptr<Channel> channel = std::exchange(state_.channel, nullptr)) {
    live_event_send(*channel, {{"type", "state"}, {"state", "closed"}, {"reason", "parent_shutdown"}}, reports_);
  }
}

void LiveManager::remember_geometry(const Geometry& geometry) {
  if (!is_plausible(geometry)) return;
  state_.geometry = SavedGeometry{.position = geometry.position, .size = geometry.inner_size};
}

Result<> LiveManager::publish(Json batch) { return publish_live_events(*this, std::move(batch)); }

void live_event_send(Channel& channel, const Json& event, const LiveReports& reports) {
  // The page that listened has gone, reloaded or closed with its window: an ordinary end, and nobody to tell. The
  // next page hands over a channel of its own when it opens the vendor window again.
  if (!channel.is_open()) return;
  if (channel.send(event)) return;
  const std::optional<std::string_view> kind = as_text(member(event, "type"));
  reports.failure("live_sink", kind.value_or("unknown"), "send_failed", {});
}

}  // namespace quorvane
