/*
 * Turns an upkeep alert and the page reading behind it into a log line and, when asked, a queued
 * report with a Korean message and a JSON context. record_upkeep_status drives this: it writes the
 * log fields first, then builds the message and context for sending. A missing reading is a normal
 * input throughout and appears as the gate "no_status", with dashes in the log and nulls in the
 * context. Log, message and context share the same gate and the same clamped watch time.
 */
#include "evolution/upkeep/upkeep_alerts.h"

#include <limits>
#include <map>

#include "base/record.h"
#include "base/text.h"

namespace quorvane {
namespace {

// Both limits count characters, not bytes, and keep page-supplied text short in what is written
// out.
constexpr std::size_t why_max_chars = 120;
constexpr std::size_t label_max_chars = 40;

std::string flag(bool value) { return value ? "true" : "false"; }

std::uint64_t watched_ms(Duration watched) {
  // Range checks run on a double before the conversion to an unsigned integer: zero or negative
  // durations give 0 and oversized ones the maximum, so 400 s gives 400000.
  const auto ms = std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(watched).count();
  if (ms <= 0) return 0;
  if (ms >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(whole_ms(watched));
}

template <typename T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json();
}

std::string balance_place(const std::optional<Upkeep>& reading) {
  static const std::map<std::string, std::string, std::less<>> places = {
      {"label", "«잔고» 칸"}, {"header", "위 잔고"}, {"footer", "아래 «잔고»"}};
  // An absent or unrecognised source falls back to the plain word for balance, so the message
  // still reads as a sentence.
  if (!reading || !reading->balance_from) return "잔고";
  const auto found = places.find(*reading->balance_from);
  return found == places.end() ? "잔고" : found->second;
}

std::string message_of(UpkeepAlert alert, const std::optional<Upkeep>& reading, bool resume) {
  switch (alert) {
    // The six minutes are fixed wording; the measured time travels in the context as watchedMs.
    case UpkeepAlert::stuck: return "에볼 세션 유지가 6분 넘게 못 걸음 · " + upkeep_gate_label(reading);
    case UpkeepAlert::session_expired:
      // Here resume changes the wording only for an expired session. The separator is a
      // std::string because the conditional yields a plain character pointer, which cannot be
      // added to another literal.
      return (resume ? "마지막 에볼 화면이 이미 만료 — 사이트 첫 화면으로 돌아감"
                     : "에볼 세션이 끊김(업체 «세션 만료»)") +
             std::string(" · ") + upkeep_gate_label(reading);
    case UpkeepAlert::balance_zero:
      return "에볼 잔고가 ₩0 으로 읽힘 · " + balance_place(reading) + " · " +
             (reading && reading->multiplay ? "멀티플레이 화면" : "로비 · 게임 화면");
  }
  return {};
}

// A zero balance has its own set of keys, centred on the amount and where it was read, and returns
// before resume is looked at. The other alerts share the longer set.
Json context_of(UpkeepAlert alert, const std::optional<Upkeep>& reading, Duration watched, bool resume) {
  const std::string gate = reading ? reading->gate : "no_status";
  // Covers the plain members, which have no empty state of their own: null here means there was no
  // reading, not false or 0.
  const auto value = [&](auto read) { return reading ? Json(read(*reading)) : Json(); };
  if (alert == UpkeepAlert::balance_zero) {
    return {{"balanceAmount", reading ? or_null(reading->balance_amount) : Json()},
            {"balanceFrom", reading ? or_null(reading->balance_from) : Json()},
            {"multiplay", value([](const Upkeep& u) { return u.multiplay; })},
            {"rooms", value([](const Upkeep& u) { return u.rooms; })},
            {"healthy", value([](const Upkeep& u) { return u.healthy; })},
            {"gate", gate},
            {"watchedMs", watched_ms(watched)}};
  }
  Json context = {
      {"gate", gate},
      {"label", value([](const Upkeep& u) { return std::string(first_characters(u.label, label_max_chars)); })},
      {"idleMs", reading ? or_null(reading->idle_ms) : Json()},
      {"pendingAgeMs", reading ? or_null(reading->pending_age_ms) : Json()},
      {"healthy", value([](const Upkeep& u) { return u.healthy; })},
      {"balanceOk", value([](const Upkeep& u) { return u.balance_ok; })},
      {"rooms", value([](const Upkeep& u) { return u.rooms; })},
      {"awaiting", value([](const Upkeep& u) { return u.awaiting; })},
      {"why", reading && reading->why ? Json(std::string(first_characters(*reading->why, why_max_chars))) : Json()},
      {"balanceRead", reading ? or_null(reading->balance_read) : Json()},
      {"watchedMs", watched_ms(watched)}};
  // Present only when true, so a reader must take a missing key as false.
  if (resume) context["resume"] = true;
  return context;
}

}  // namespace

LogFields upkeep_log_fields(const std::optional<Upkeep>& reading, Duration watched) {
  const std::string watched_text = std::to_string(watched_ms(watched));
  if (!reading) {
    LogFields fields = {{"gate", "no_status"}};
    // These keys repeat the names and order of the list returned below, so a line has the same
    // thirteen fields with or without a reading. A field added to one list belongs in the other
    // too.
    for (const char* key : {"enabled", "blocked", "idleMs", "pendingAgeMs", "expired", "healthy", "balanceOk", "rooms",
                            "awaiting", "multiplay", "why"}) {
      fields.push_back({key, "-"});
    }
    fields.push_back({"watchedMs", watched_text});
    return fields;
  }
  const Upkeep& u = *reading;
  return {{"gate", u.gate},
          {"enabled", flag(u.enabled)},
          {"blocked", flag(u.blocked)},
          {"idleMs", optional_ms_text(u.idle_ms)},
          {"pendingAgeMs", optional_ms_text(u.pending_age_ms)},
          {"expired", flag(u.expired)},
          {"healthy", flag(u.healthy)},
          {"balanceOk", flag(u.balance_ok)},
          {"rooms", std::to_string(u.rooms)},
          {"awaiting", std::to_string(u.awaiting)},
          {"multiplay", flag(u.multiplay)},
          {"why", u.why ? std::string(first_characters(*u.why, why_max_chars)) : "-"},
          {"watchedMs", watched_text}};
}

std::string upkeep_gate_label(const std::optional<Upkeep>& reading) {
  static const std::map<std::string, std::string, std::less<>> labels = {
      {"no_status", "상태를 못 읽음(스크립트가 안 돎)"},
      {"error", "유지 스크립트 오류"},
      {"ready", "걸 수 있음"},
      {"no_room", "1만 원 최소 방이 안 보임"},
      {"no_multiplay", "멀티플레이 화면 아님"},
      {"video_first", "영상 먼저 켜는 중"},
      {"auto_betting", "자동 베팅 중"},
      {"unhealthy", "업체 화면에 결과가 안 들어옴"},
      {"waiting", "다음 차례 기다림"},
      {"pending", "앞 유지 베팅 확인 대기"},
      {"blocked", "유지 기록이 막힘"},
      {"off", "유지 꺼짐(업체 창이 멈춤)"}};
  const std::string gate = reading ? reading->gate : "no_status";
  // Past this test reading is known to be set, since a missing one gives "no_status". This gate
  // and "balance" are worded outside the table because they depend on further members.
  if (gate == "not_ready") {
    // Checked before the label, so an expired session wins even when the label is "no_controller".
    if (reading->expired) return "유지 준비 안 됨(세션 만료 화면)";
    // The page found its screen but has nothing that decides maintenance bets; saying that the screen was not found
    // would send the operator looking in the wrong place.
    if (reading->label == "no_controller") return "유지 준비 안 됨(세션 유지 기능이 없음)";
    return "유지 준비 안 됨(에볼 화면 구조를 못 찾음)";
  }
  if (gate == "balance") {
    // Compares an optional with false: an unset balance_read is not equal to false and gets the
    // below-minimum wording.
    return reading->balance_read == false ? "₩ 잔고 글자를 못 읽음" : "포인트 1만 미만";
  }
  const auto found = labels.find(gate);
  // A gate word missing from the table is shown as it came, so a new page state stays visible.
  return found == labels.end() ? gate : found->second;
}

void record_upkeep_status(const InputReports& reports, UpkeepAlert alert, const std::optional<Upkeep>& reading,
                          Duration watched, bool resume, bool send) {
  // The order is tell, the thirteen reading fields, then resume and sent when they apply. A sent
  // alert without resume therefore has 14 fields, and an unsent one with resume has 16.
  LogFields fields = {{"tell", std::string(name_of(alert))}};
  for (LogField& field : upkeep_log_fields(reading, watched)) fields.push_back(std::move(field));
  if (resume) fields.push_back({"resume", "true"});
  if (!send) fields.push_back({"sent", "false"});
  reports.write_log("evolution_upkeep", std::move(fields));
  // The log line is already written here, so an alert held back from sending still leaves a trace
  // marked sent=false.
  if (!send) return;
  reports.queue_report({{"kind", name_of(alert)},
                        {"message", message_of(alert, reading, resume)},
                        {"count", 1},
                        {"context", context_of(alert, reading, watched, resume)}});
}

}  // namespace quorvane
