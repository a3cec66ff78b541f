#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/clock.h"
#include "base/json.h"
#include "base/record.h"
#include "base/result.h"
#include "live/arming.h"
#include "orders/order_request.h"
#include "reports/failure.h"

// The checks that the copy flow runs at its steps, the failure reports of its checks of the server's replies, and
// the charge of a copy order, which goes back exactly once when the order is given up.
namespace quorvane {

class LiveManager;
struct LiveState;

namespace copy_error {
inline constexpr std::string_view busy = "copy_busy";
inline constexpr std::string_view invalid_request = "copy_invalid_request";
inline constexpr std::string_view invalid_response = "copy_invalid_response";
inline constexpr std::string_view dispatch_unknown = "copy_dispatch_unknown";
inline constexpr std::string_view no_uid = "live_no_uid";
}  // namespace copy_error

// One delivery of the server's copy feed that the interface asks to carry out.
struct CopyRequest {
  // 32 hexadecimal digits.
  std::string session_id;
  // 1 to 2^53 - 1.
  std::uint64_t delivery_id = 0;

  static constexpr auto unknown_keys = UnknownKeys::refuse;
  static constexpr auto fields() {
    return std::tuple{field("sessionId", &CopyRequest::session_id), field("deliveryId", &CopyRequest::delivery_id)};
  }
  bool operator==(const CopyRequest&) const = default;
};

// Whether an arming without a vendor user id may pass: on Evolution's page and on the speed page the vendor knows the
// player without one, except when a tie leg rides along.
enum class NoUidAllowance { withheld, granted };

// The gate before each step that commits to a copy order, under the live state: feed protection, the vendor window,
// the deadline, the arming the flow started under and its check, and the vendor user id. Gives that arming.
Result<Arming*> live_order_gate(LiveState& state, std::uint64_t generation, Instant deadline, Instant now,
                                NoUidAllowance allowance);

// The tie bet that rides along with a copy order of another vendor than Evolution: "-t" after the order's id, the
// side "T" and the delivery's tie amount, when that is a whole stake and the order names its round. Nothing otherwise.
std::optional<OrderRequest> build_tie_leg(bool has_tie, std::uint64_t tie_amount, const OrderRequest& order);

// The tie order of the server's intent reply: nothing when the reply has none, its id when it fits the tie leg, or
// "copy_invalid_response" after reporting the first thing that does not fit.
Result<std::optional<std::string>> parse_copy_check_reply(const LiveManager& live, const Json& reply,
                                                          std::string_view session_id,
                                                          const std::optional<OrderRequest>& tie_leg, bool may_send);

// The reports of the copy checks ("copy_check"); each gives "copy_invalid_response".
std::string copy_check_failed(const LiveManager& live, std::string_view stage, std::string_view reason,
                              FailureFields fields);
std::string claim_expiry_unreadable(const LiveManager& live, Instant claim_sent);
std::string claim_server_time_unreadable(const LiveManager& live, Instant claim_sent);
std::string copy_check_invalid_response(const LiveManager& live, std::optional<std::uint64_t> window_ms,
                                        std::string_view reason);
std::string intent_reply_mismatch(const LiveManager& live, std::optional<std::uint64_t> window_ms,
                                  std::string_view reason);
// Milliseconds since the claim was sent: 0 when the clock reads earlier.
std::uint64_t round_trip_ms(const LiveManager& live, Instant claim_sent);

// Drops the arming that a copy order started under when `code` is one of its sticky limits; gives the code.
std::string end_on_arm_limit(LiveManager& live, std::uint64_t generation, std::string code);

// Gives the charge of a copy order back to the arming it was taken from, when that is still in force.
void settle_order_charge(LiveManager& live, std::uint64_t generation, const OrderRequest& order,
                         const OrderTicket& ticket);

// The charge of one admitted copy order. It goes back once, when the order is given up, and never after the order
// was handed to the page; an order abandoned on any other way out gives it back too.
class CopyCharge {
 public:
  CopyCharge(LiveManager& live, std::uint64_t generation, OrderRequest order, OrderTicket ticket);
  CopyCharge(const CopyCharge&) = delete;
  CopyCharge& operator=(const CopyCharge&) = delete;
  ~CopyCharge();

  const OrderRequest& order() const { return order_; }
  const OrderTicket& ticket() const { return ticket_; }
  std::uint64_t generation() const { return generation_; }

  void give_back();
  // The order is with the page: its outcome is settled by the page's reports and the reviews.
  void keep() { settled_ = true; }
  // The tie bet does not go out: its stake leaves the ticket and the charged sums.
  void drop_tie(std::int64_t tie_amount);

 private:
  LiveManager& live_;
  std::uint64_t generation_;
  OrderRequest order_;
  OrderTicket ticket_;
  bool settled_ = false;
};

}  // namespace quorvane
