/*
 * Compares one stored order with what the server knows of it and returns a verdict, for an order
 * whose outcome is in doubt. It drops the arming first, then asks the server for the session's
 * context, looks up the local record in that session and, if the record has a server order id,
 * asks for that order's reconciliation. The live generation read at the start must still hold
 * after each request, or the result is discarded as changed.
 */
#include "orders/reconcile.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "bridge/errors.h"
#include "live/execution/verdicts.h"
#include "orders/codes.h"
#include "orders/review/context.h"
#include "orders/review/resume_review.h"

namespace quorvane {
namespace {

constexpr std::string_view observe_stage = "observe";
constexpr std::size_t session_hex = 32;
constexpr std::size_t binding_hex = 64;

// Accepts either case but returns lower case, since the session is later compared exactly with the
// context and the stored records: "AB…" becomes "ab…". Any other length or character gives
// nullopt.
std::optional<std::string> lower_hex_session(std::string session_id) {
  if (session_id.size() != session_hex ||
      !std::ranges::all_of(session_id, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
    return std::nullopt;
  }
  std::ranges::transform(session_id, session_id.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  return session_id;
}

// What the reconciliation needs of the context: that it is the server's observation of this session, with the
// account and device it names.
Result<Context> observed_context(const Json& reply, const std::string& session_id, const FailureSink& report) {
  // The shape comes first, because the later checks read the parsed context. The first check to
  // fail is the one reported.
  Result<Context> context = context_from_value(reply);
  const auto invalid = [&](std::string_view check) {
    return fail(record_context_invalid(report, observe_stage, check));
  };
  if (!context) return invalid("shape");
  if (context->version != 2) return invalid("version");
  if (context->authority != "observation_only") return invalid("authority");
  if (context->session_id != session_id) return invalid("session");
  if (!is_lower_hex(context->account_binding, binding_hex)) return invalid("account_binding");
  if (!is_lower_hex(context->device_binding, binding_hex)) return invalid("device_binding");
  return context;
}

// The order's record in the context's session, whichever account or device it was recorded under: one of another
// account or device is the context's to judge, not a record that is missing.
Result<Record> find_stored_record(LiveManager& live, const Context& context, const std::string& order_id) {
  const LockedStore store = TRY(lock_execution_store(live.store));
  const Record* found = nullptr;
  for (const Named<Record>& stored : store->records()) {
    if (stored.value.binding.session != context.session_id || stored.value.order_id != order_id) continue;
    // A second match ends the search with an error, because choosing either could judge the wrong
    // order: the same order id recorded under two devices in one session is ambiguous.
    if (found) return fail(errors::live_execution_record_ambiguous);
    found = &stored.value;
  }
  if (!found) return fail(errors::live_execution_record_not_found);
  // Returns a copy, so the caller can keep the record across its next request without holding the
  // store.
  return *found;
}

}  // namespace

Task<Result<Json>> reconcile_stored_order(LiveManager& live, HostBridge& bridge, std::string bridge_session_id,
                                          std::string session_id, std::string order_id) {
  const std::optional<std::string> session = lower_hex_session(std::move(session_id));
  if (!session) co_return fail(errors::live_invalid_order);
  // The generation is read in the same step as the drop and after it, so the drop itself cannot
  // count as a later change.
  const std::uint64_t generation = CO_TRY(co_await with_bridge_session(bridge, bridge_session_id, [&] {
    live.drop_arming();
    return Result<std::uint64_t>(live.state().generation);
  }));

  const Json reply = CO_TRY(co_await bridge_request(bridge, bridge_session_id, "live.executionContext",
                                                    {{"id", *session}}, reconcile_budget_ms));
  const Context context = CO_TRY(observed_context(reply, *session, live_failure_sink(live)));
  const Record record = CO_TRY(find_stored_record(live, context, order_id));
  // Other tasks may have run while the request was awaited.
  if (live.state().generation != generation) co_return fail(errors::live_execution_changed);

  // Without a server order id there is nothing to ask the server about, so the bindings alone
  // decide: the context's own account and device give "unlinked_local_record", a different device
  // gives "conflict".
  if (!record.server_order_id) {
    const Binding& binding = record.binding;
    const bool own = binding.account == context.account_binding && binding.device == context.device_binding &&
                     binding.session == context.session_id;
    co_return review_verdict(own ? "unlinked_local_record" : "conflict");
  }
  const Json reconciliation = CO_TRY(co_await bridge_request(
      bridge, bridge_session_id, "live.orderReconciliation",
      {{"id", record.binding.session}, {"orderId", *record.server_order_id}}, reconcile_budget_ms));
  // Checked again because the second request was another wait.
  if (live.state().generation != generation) co_return fail(errors::live_execution_changed);
  co_return match_linked_record(record, reconciliation);
}

}  // namespace quorvane
