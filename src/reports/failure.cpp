/*
 * Turns a failure into a normalised event and takes it to the host log and the report queue by one
 * of two routes. record_failure builds the event on the caller's thread and leaves it in a
 * process-wide bounded channel for another thread to receive, while record_failure_now writes it
 * before returning. The channel must be installed before the first send, since earlier messages
 * are lost uncounted. Both routes rely on build_failure_event to keep the caller's fields from
 * clashing with the flow, stage and reason.
 */
#include "reports/failure.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

#include "base/text.h"
#include "reports/failure_channel.h"
#include "reports/report_entries.h"
#include "reports/report_text.h"

namespace quorvane {
namespace {

std::atomic<std::uint32_t> dropped_failure_events = 0;

// The sending end of the failure channel. Never destroyed: the host-failure thread, the report sender and the
// request threads are detached and may still record a failure while the process exits.
struct ChannelCell {
  std::mutex mutex;
  std::shared_ptr<FailureChannel> channel;
};

ChannelCell& channel_cell() {
  static auto* const cell = new ChannelCell;
  return *cell;
}

// Returns a copy made under the lock, so the caller sends without holding the cell's mutex and the
// channel lives at least until that send is done.
std::shared_ptr<FailureChannel> installed_channel() {
  ChannelCell& cell = channel_cell();
  const std::scoped_lock lock(cell.mutex);
  return cell.channel;
}

// Keys that the event writes itself. The match is case-sensitive, so a caller's "Flow" passes and
// "flow" does not.
bool is_reserved_key(std::string_view key) {
  return key == "flow" || key == "stage" || key == "reason" || key == "suppressed";
}

std::string log_value(const Json& value) {
  if (const auto text = as_text(value)) return std::string(*text);
  return to_json_text(value);
}

}  // namespace

FailureChannel::Sent FailureChannel::try_send(FailureMessage message) {
  {
    const std::scoped_lock lock(mutex_);
    if (closed_) return Sent::closed;
    if (messages_.size() >= failure_channel_capacity) return Sent::full;
    messages_.push_back(std::move(message));
  }
  // Signalled after the inner scope has released the mutex, so the woken receiver need not wait
  // for it.
  arrived_.notify_one();
  return Sent::delivered;
}

std::optional<FailureMessage> FailureChannel::receive(Duration limit) {
  std::unique_lock lock(mutex_);
  // The condition is checked before waiting, so a message already there is taken even with a limit
  // of 0, and a spurious wake-up does not end the wait.
  if (!arrived_.wait_for(lock, limit, [&] { return !messages_.empty(); })) return std::nullopt;
  FailureMessage message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

void FailureChannel::close() {
  const std::scoped_lock lock(mutex_);
  closed_ = true;
  // Messages not yet received are discarded and not counted as dropped.
  messages_.clear();
}

bool install_failure_channel(std::shared_ptr<FailureChannel> channel) {
  ChannelCell& cell = channel_cell();
  const std::scoped_lock lock(cell.mutex);
  if (cell.channel) return false;
  cell.channel = std::move(channel);
  return true;
}

std::string event_token(std::string_view text) {
  // Trimmed and decoded before the cut, so outer blanks use up none of the 24, and a character of
  // several bytes counts once and becomes one underscore.
  std::u32string characters = decode_utf8(trim(text));
  if (characters.size() > 24) characters.resize(24);
  std::string token;
  for (const char32_t c : characters) {
    if (is_ascii_upper(c)) {
      token += static_cast<char>(c - U'A' + U'a');
    } else if (is_ascii_lower(c) || is_ascii_digit(c) || c == U'.' || c == U'-' || c == U'_') {
      token += static_cast<char>(c);
    } else {
      token += '_';
    }
  }
  return token.empty() ? "-" : token;
}

IoErrorDetail io_error_detail(const IoError& error) { return {event_token(error.kind), error.os_code}; }

LogFields io_error_log_fields(const IoError& error) {
  const IoErrorDetail detail = io_error_detail(error);
  return {{"error", detail.kind}, {"os", detail.os_code ? std::to_string(*detail.os_code) : "-"}};
}

FailureEvent build_failure_event(std::string_view flow, std::string_view stage, std::string_view reason,
                                 FailureFields fields) {
  FailureEvent event{event_token(flow), event_token(stage), event_token(reason), {}};
  for (auto& [key, value] : fields) {
    if (!is_identifier(key, 40, "._-") || is_reserved_key(key)) continue;
    // The first pair kept for a key wins. Only kept pairs are compared, so after "code" with an
    // array, which is dropped below, "code" with a text still gets in.
    if (std::ranges::find(event.fields, key, &FailureFields::value_type::first) != event.fields.end()) continue;
    if (event.fields.size() >= 8) continue;
    if (value.is_array() || value.is_object()) continue;
    if (value.is_string()) value = clean_report_text(*as_text(value), 120);
    event.fields.emplace_back(std::move(key), std::move(value));
  }
  return event;
}

void send_failure_event(FailureMessage message) {
  const std::shared_ptr<FailureChannel> channel = installed_channel();
  if (!channel) return;
  if (channel->try_send(std::move(message)) == FailureChannel::Sent::full) dropped_failure_events.fetch_add(1);
}

// Reads and resets in one atomic step, so a drop counted by another thread meanwhile falls to the
// next call instead of being lost.
std::uint32_t take_dropped_failure_events() { return dropped_failure_events.exchange(0); }

void record_failure(std::string_view flow, std::string_view stage, std::string_view reason, FailureFields fields) {
  send_failure_event(build_failure_event(flow, stage, reason, std::move(fields)));
}

void record_failure_now(const Path& data_dir, std::string_view flow, std::string_view stage, std::string_view reason,
                        FailureFields fields, Files& files, Clock& clock) {
  const FailureEvent event = build_failure_event(flow, stage, reason, std::move(fields));
  const auto state = new_report_state(data_dir, "", files, clock);
  log_failure_event(*state, event, {.write_line = true, .queue_report = true});
}

void log_failure_event(ReportState& state, const FailureEvent& event, const FailureDecision& decision) {
  if (decision.write_line) {
    LogFields fields = {{"flow", event.flow}, {"stage", event.stage}, {"reason", event.reason}};
    if (decision.line_suppressed != 0) fields.push_back({"suppressed", std::to_string(decision.line_suppressed)});
    for (const auto& [key, value] : event.fields) fields.push_back({key, log_value(value)});
    write_host_log(state, "host_failure", std::move(fields));
  }
  if (decision.queue_report) {
    const std::uint32_t suppressed = decision.report_suppressed;
    // The event at hand is added to those withheld: 4 withheld make 5. At the type's maximum the
    // count stays there, as one more would wrap to 0.
    const std::uint32_t count = suppressed == std::numeric_limits<std::uint32_t>::max() ? suppressed : suppressed + 1;
    queue_failure_report(state, event, count, suppressed);
  }
}

void queue_failure_report(ReportState& state, const FailureEvent& event, std::uint32_t count,
                          std::uint32_t suppressed) {
  Json context = {{"flow", event.flow}, {"stage", event.stage}, {"reason", event.reason}};
  if (suppressed != 0) context["suppressed"] = suppressed;
  // A field named like one of the keys above would overwrite it; build_failure_event has filtered
  // such names out.
  for (const auto& [key, value] : event.fields) context[key] = value;
  Json entry = {{"kind", "host_failure"},
                {"message", event.flow + "|" + event.stage + "|" + event.reason},
                {"count", count == 0 ? 1 : count},
                {"context", clean_report_context(context)}};
  (void)queue_reports(state, Json::array({std::move(entry)}));
}

}  // namespace quorvane
