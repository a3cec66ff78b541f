#include "orders/testing/review_server.h"

#include "base/text.h"
#include "orders/testing/server_records.h"

namespace quorvane {

ReviewServer::ReviewServer(FakeServer& server) {
  server.handlers["live.executionResumeContext"] = [this](const Json&) { return ServerAnswer::ok(context); };
  server.handlers["live.orderResumeReviewBatch"] = [this](const Json& payload) { return batch(payload); };
  server.handlers["live.orderReconciliationByClient"] = [this](const Json& payload) {
    const auto found = known_.find(payload.at("orderId").get<std::string>());
    if (found == known_.end()) return ServerAnswer::refused("order_not_found");
    return ServerAnswer::ok(found->second.reconciliation);
  };
  server.handlers["live.orderResumeReview"] = [this](const Json& payload) {
    const Known* known = by_server_id(payload.at("orderId").get<std::string>());
    if (!known) return ServerAnswer::refused("order_not_found");
    return ServerAnswer::ok(known->review);
  };
}

Json ReviewServer::server_records_context() { return server_records::context(); }

std::string ReviewServer::linked_id(const Record& record) {
  std::string id;
  for (const char c : record.order_id) id += fmt::format("{:02x}", static_cast<unsigned char>(c));
  id.resize(32, '0');
  return id;
}

void ReviewServer::knows(const Record& record, std::string review_id, std::string updated_at) {
  Record linked = record;
  if (!linked.server_order_id) linked.server_order_id = linked_id(record);
  const ReconciliationOrder order = samples::server_order(linked, updated_at);
  known_[record.order_id] = {.record = record,
                             .server_id = *linked.server_order_id,
                             .reconciliation = server_records::reconciliation(linked, order),
                             .review = write_json(samples::review(linked, std::move(review_id), updated_at))};
}

const ReviewServer::Known* ReviewServer::by_server_id(std::string_view id) const {
  for (const auto& [client_id, known] : known_) {
    if (known.server_id == id) return &known;
  }
  return nullptr;
}

ServerAnswer ReviewServer::batch(const Json& payload) {
  if (!batch_refusals.empty()) {
    std::string code = batch_refusals.front();
    batch_refusals.erase(batch_refusals.begin());
    return ServerAnswer::refused(std::move(code));
  }
  Json items = Json::array();
  for (const Json& id : payload.at("body").at("orderIds")) {
    const Known* known = by_server_id(id.get<std::string>());
    if (!known || unanswered.contains(known->record.order_id)) continue;
    items.push_back({{"orderId", id}, {"review", known->review}});
  }
  Json client_items = Json::array();
  for (const Json& id : payload.at("body").at("clientOrderIds")) {
    const auto found = known_.find(id.get<std::string>());
    if (found == known_.end() || unanswered.contains(found->first)) continue;
    client_items.push_back(
        {{"clientOrderId", id}, {"reconciliation", found->second.reconciliation}, {"review", found->second.review}});
  }
  return ServerAnswer::ok({{"items", items}, {"clientItems", client_items}});
}

}  // namespace quorvane
