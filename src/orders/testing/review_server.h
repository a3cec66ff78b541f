#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/json.h"
#include "live/execution/records.h"
#include "orders/testing/orders_world.h"

// The test's server as the reviews of unsettled orders ask it: it knows some stored orders and has reviewed them.
namespace quorvane {

class ReviewServer {
 public:
  // Answers the context, batch, reconciliation and review requests of `server` from what this holds.
  explicit ReviewServer(FakeServer& server);

  // The server links `record` to its own order and reviews it with `review_id`, its order updated at `updated_at`.
  // A record without a server order id is linked to one made from its order id.
  void knows(const Record& record, std::string review_id, std::string updated_at = "2024-05-01T02:59:50Z");
  // Its review of the order of `client_order_id` as sent, whatever it is.
  Json& review_of(const std::string& client_order_id) { return known_.at(client_order_id).review; }

  Json context = server_records_context();
  // Orders that the batch requests leave out, by client order id.
  std::set<std::string> unanswered;
  // Codes that each batch request gets in turn before the batches are answered.
  std::vector<std::string> batch_refusals;

  // The server order id that `knows` gives an unlinked record.
  static std::string linked_id(const Record& record);

 private:
  struct Known {
    Record record;
    std::string server_id;
    Json reconciliation;
    Json review;
  };

  static Json server_records_context();
  ServerAnswer batch(const Json& payload);
  const Known* by_server_id(std::string_view id) const;

  std::map<std::string, Known> known_;
};

}  // namespace quorvane
