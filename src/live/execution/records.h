#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/record.h"

// The records of the execution store's files and the server's views of one stored order. Files hold them as compact
// JSON with the keys in the order of each table below; an absent optional value is written as null.
namespace quorvane {

// The identity of the arming under which an order was recorded.
struct Binding {
  // The server origin, "https://host[:port]".
  std::string origin;
  // 64 lower-case hexadecimal digits each.
  std::string account;
  std::string device;
  // 32 lower-case hexadecimal digits.
  std::string session;
  // The bridge session in which live play was armed.
  std::string bridge;
  // The arming's binding id, a UUID.
  std::string execution;
  // The live state's execution generation when the binding was made.
  std::uint64_t epoch = 0;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("origin", &Binding::origin), field("account", &Binding::account),
                      field("device", &Binding::device), field("session", &Binding::session),
                      field("bridge", &Binding::bridge), field("execution", &Binding::execution),
                      field("epoch", &Binding::epoch)};
  }
  bool operator==(const Binding&) const = default;
};

// One order as recorded before it is dispatched: file `unknown-<uuid>.json`.
struct Record {
  std::uint32_t version = 1;
  // Always "unknown": when the file is written nobody can tell yet whether the order takes effect.
  std::string state = "unknown";
  Binding binding;
  // 1 to 64 letters, digits, '_' and '-'.
  std::string order_id;
  // Known before dispatch for copy orders only.
  std::optional<std::string> server_order_id;
  std::string table_id;
  std::optional<std::string> round_id;
  std::optional<std::string> side;
  std::optional<std::int64_t> amount;
  bool cancel = false;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("version", &Record::version),
                      field("state", &Record::state),
                      field("binding", &Record::binding),
                      field("orderId", &Record::order_id),
                      field("serverOrderId", &Record::server_order_id),
                      field("tableId", &Record::table_id),
                      field("roundId", &Record::round_id),
                      field("side", &Record::side),
                      field("amount", &Record::amount),
                      field("cancel", &Record::cancel)};
  }
  bool operator==(const Record&) const = default;
};

// A recorded order that was not dispatched after all: file `no-dispatch-<uuid>.json`.
struct NoDispatchReceipt {
  std::uint32_t version = 1;
  std::string kind = "native_no_dispatch";
  std::string source = "native_dispatch_guard";
  std::string phase = "before_eval";
  // "live_arm_expired" or "live_bet_window_closed".
  std::string reason;
  // The file of the record it settles, and a full copy of that record.
  std::string record_file;
  Record record;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{
        field("version", &NoDispatchReceipt::version), field("kind", &NoDispatchReceipt::kind),
        field("source", &NoDispatchReceipt::source),   field("phase", &NoDispatchReceipt::phase),
        field("reason", &NoDispatchReceipt::reason),   field("recordFile", &NoDispatchReceipt::record_file),
        field("record", &NoDispatchReceipt::record)};
  }
  bool operator==(const NoDispatchReceipt&) const = default;
};

// The server's view of one order.
struct ReconciliationOrder {
  std::string id;
  std::string client_order_id;
  std::string session_id;
  std::string table_id;
  std::optional<std::string> round_id;
  std::optional<std::string> side;
  std::int64_t amount = 0;
  bool cancel = false;
  std::string status;
  std::optional<std::int64_t> acked_amount;
  std::string updated_at;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    using Order = ReconciliationOrder;
    return std::tuple{field("id", &Order::id),
                      field("clientOrderId", &Order::client_order_id),
                      field("sessionId", &Order::session_id),
                      field("tableId", &Order::table_id),
                      field("roundId", &Order::round_id),
                      field("side", &Order::side),
                      field("amount", &Order::amount),
                      field("cancel", &Order::cancel),
                      field("status", &Order::status),
                      field("ackedAmount", &Order::acked_amount),
                      field("updatedAt", &Order::updated_at)};
  }
  bool operator==(const ReconciliationOrder&) const = default;
};

// The server's observation of an order as the client reported it. It never releases a stored order.
struct Reconciliation {
  std::uint32_t version = 0;
  std::string authority;
  std::string evidence_source;
  bool settlement_verified = false;
  bool can_release_native_record = false;
  std::string account_binding;
  std::string device_binding;
  std::string session_id;
  ReconciliationOrder order;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("version", &Reconciliation::version),
                      field("authority", &Reconciliation::authority),
                      field("evidenceSource", &Reconciliation::evidence_source),
                      field("settlementVerified", &Reconciliation::settlement_verified),
                      field("canReleaseNativeRecord", &Reconciliation::can_release_native_record),
                      field("accountBinding", &Reconciliation::account_binding),
                      field("deviceBinding", &Reconciliation::device_binding),
                      field("sessionId", &Reconciliation::session_id),
                      field("order", &Reconciliation::order)};
  }
  bool operator==(const Reconciliation&) const = default;
};

// An operator's review that lets a recorded order resume, kept as the server sent it.
struct ResumeReview {
  std::uint32_t version = 0;
  std::string authority;
  bool settlement_verified = false;
  bool can_resume = false;
  std::string account_binding;
  std::string device_binding;
  std::string session_id;
  ReconciliationOrder order;
  std::string review_id;
  std::string reviewed_at;
  std::int64_t charged_amount = 0;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("version", &ResumeReview::version),
                      field("authority", &ResumeReview::authority),
                      field("settlementVerified", &ResumeReview::settlement_verified),
                      field("canResume", &ResumeReview::can_resume),
                      field("accountBinding", &ResumeReview::account_binding),
                      field("deviceBinding", &ResumeReview::device_binding),
                      field("sessionId", &ResumeReview::session_id),
                      field("order", &ResumeReview::order),
                      field("reviewId", &ResumeReview::review_id),
                      field("reviewedAt", &ResumeReview::reviewed_at),
                      field("chargedAmount", &ResumeReview::charged_amount)};
  }
  bool operator==(const ResumeReview&) const = default;
};

// A recorded order that the server's review let resume: file `resume-<uuid>.json`.
struct ResumeReceipt {
  std::uint32_t version = 1;
  std::string kind = "operator_reviewed_resume";
  std::string record_file;
  Record record;
  ResumeReview review;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("version", &ResumeReceipt::version), field("kind", &ResumeReceipt::kind),
                      field("recordFile", &ResumeReceipt::record_file), field("record", &ResumeReceipt::record),
                      field("review", &ResumeReceipt::review)};
  }
  bool operator==(const ResumeReceipt&) const = default;
};

// The readers check types only: every key known, every required key there, every value of its type and range, a
// whole number never with a fraction or an exponent. Formats and fixed words are for their callers to judge.
inline Result<Binding> binding_from_value(const Json& value) { return read_json<Binding>(value); }
inline Result<Record> record_from_value(const Json& value) { return read_json<Record>(value); }
inline Result<NoDispatchReceipt> no_dispatch_receipt_from_value(const Json& value) {
  return read_json<NoDispatchReceipt>(value);
}
inline Result<ResumeReceipt> resume_receipt_from_value(const Json& value) { return read_json<ResumeReceipt>(value); }
inline Result<ResumeReview> resume_review_from_value(const Json& value) { return read_json<ResumeReview>(value); }
inline Result<Reconciliation> reconciliation_from_value(const Json& value) { return read_json<Reconciliation>(value); }
inline Result<ReconciliationOrder> reconciliation_order_from_value(const Json& value) {
  return read_json<ReconciliationOrder>(value);
}

// Field for field, texts byte for byte.
inline bool binding_eq(const Binding& left, const Binding& right) { return left == right; }
inline bool record_eq(const Record& left, const Record& right) { return left == right; }

// Equal records hash alike, for maps keyed by a whole record.
struct RecordHash {
  std::size_t operator()(const Record& record) const;
};

// Appends the record as the file holds it.
void write_record_json(const Record& record, std::string& buffer);

// Whether the server's review lets this stored record resume.
bool resume_review_applies(const Record& record, const ResumeReview& review);

// The server's own ids of orders: 32 lower-case hexadecimal digits.
bool is_server_order_id(std::string_view id);

}  // namespace quorvane
