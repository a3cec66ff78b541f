/*
 * Compares the arming's binding with the caller's two session ids and the live generation, giving
 * the first failure met, and asks the store last.
 */
#include "orders/review/binding_check.h"

#include "live/execution/codes.h"
#include "live/live_manager.h"
#include "orders/review/context.h"

namespace quorvane {

Result<> check_binding(const LiveManager& live, std::string_view bridge_session_id, std::string_view session_id) {
  const LiveState& state = live.state();
  if (state.feed_protection_held) return fail(context_error::feed_protection_held);
  if (!state.arming || !state.arming->binding) return fail(errors::live_binding_required);
  const Binding& binding = *state.arming->binding;
  // The epoch is the generation at arming time, so an arming outlives no generation change.
  if (binding.bridge != bridge_session_id || binding.session != session_id || binding.epoch != state.generation) {
    return fail(errors::live_binding_mismatch);
  }
  return store_ready(live.store);
}

}  // namespace quorvane
