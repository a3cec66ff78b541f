#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "base/json.h"
#include "base/record.h"
#include "base/result.h"
#include "webview/window.h"

namespace quorvane {

class DemoInput;

// One press that the vendor page's demo-session keep-alive asks for.
struct DemoRequest {
  std::string action;
  // The generation that the page last heard through `__quorvaneDemoNativeSet`.
  std::uint64_t generation = 0;
  std::optional<std::uint32_t> amount;
  // The page's id of the wager that it is placing or checking.
  std::optional<std::string> id;
  std::optional<std::string> table_id;
  std::optional<std::string> name;
  std::optional<std::string> clock;
  // Unix milliseconds of the page's clock.
  std::optional<std::uint64_t> intent_at;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("action", &DemoRequest::action, Presence::required),
                      field("generation", &DemoRequest::generation, Presence::required),
                      field("amount", &DemoRequest::amount),
                      field("id", &DemoRequest::id),
                      field("tableId", &DemoRequest::table_id),
                      field("name", &DemoRequest::name),
                      field("clock", &DemoRequest::clock),
                      field("intentAt", &DemoRequest::intent_at)};
  }
};

namespace demo_reason {
inline constexpr std::string_view dispatched = "demo_input_dispatched";
inline constexpr std::string_view unknown = "demo_input_unknown";
inline constexpr std::string_view denied = "demo_denied";
inline constexpr std::string_view busy = "demo_busy";
inline constexpr std::string_view not_armed = "demo_not_armed";
inline constexpr std::string_view target_unavailable = "demo_target_unavailable";
inline constexpr std::string_view input_unavailable = "demo_input_unavailable";
inline constexpr std::string_view target_changed = "demo_target_changed";
inline constexpr std::string_view window_denied = "demo_window_denied";
}  // namespace demo_reason

// The request's form for its action: which keys it must carry and what they may hold.
bool is_well_formed(const DemoRequest& request);

// Presses the control that the request names, when the caller is an Evolution page in the vendor window and the
// demo switches allow it now. Always answers {dispatched, notSent, reason}.
Task<Json> demo_native_action(DemoInput& input, std::shared_ptr<Window> caller, DemoRequest request);

// The page stops native demo input and switches session maintenance off; gives the new generation.
Result<Json> demo_native_stop(DemoInput& input, std::string_view caller_label);

}  // namespace quorvane
