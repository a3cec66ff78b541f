#pragma once

#include <string>
#include <utility>

#include "base/json.h"
#include "live/execution/records.h"
#include "live/execution/testing/samples.h"

// What the test's server answers about a live session and its orders, valid unless a test changes it.
namespace quorvane::server_records {

// Observed at noon of the accounting day 2024-05-01, which ends at 2024-05-02T00:00:00+09:00.
inline Json context(const std::string& session = samples::session) {
  return {{"version", 2},
          {"authority", "observation_only"},
          {"sessionId", session},
          {"accountBinding", samples::account},
          {"deviceBinding", samples::device},
          {"vendorAccountBinding", "unknown"},
          {"state", "running"},
          {"source", "bridge"},
          {"isActive", true},
          {"feedProtection",
           {{"sessionId", session},
            {"canResumeAutomatically", false},
            {"serverTime", "2024-05-01T03:00:00Z"},
            {"enabled", false},
            {"newExposureBlocked", false},
            {"mode", "legacy_unverified"},
            {"enabledAt", nullptr}}},
          {"unresolvedSessionOrderCount", 0},
          {"unresolvedAccountOrderCount", 0},
          {"chargedSessionAmount", 0},
          {"chargedDayAmount", 0},
          {"tableCount", 0},
          {"caps",
           {{"perBet", 100'000},
            {"perSession", 0},
            {"perDay", 0},
            {"maxTables", 10},
            {"lossLimit", 0},
            {"balanceFloor", 0}}},
          {"consecutiveRejections", 0},
          {"observedAt", "2024-05-01T03:00:00Z"},
          {"chargedTableIds", Json::array()},
          {"accountingDay", "2024-05-01"},
          {"accountingDayEndsAt", "2024-05-02T00:00:00+09:00"}};
}

// The server's observation of an order of `session` as the client reported it, with `order` as its view of it.
inline Json reconciliation(const std::string& account, const std::string& device, const std::string& session,
                           Json order) {
  return {{"version", 1},
          {"authority", "observation_only"},
          {"evidenceSource", "client_reported"},
          {"settlementVerified", false},
          {"canReleaseNativeRecord", false},
          {"accountBinding", account},
          {"deviceBinding", device},
          {"sessionId", session},
          {"order", std::move(order)}};
}

// The server's observation of `record` as the client reported it, with `order` as its view of the order.
inline Json reconciliation(const Record& record, const ReconciliationOrder& order) {
  return reconciliation(record.binding.account, record.binding.device, record.binding.session, write_json(order));
}

}  // namespace quorvane::server_records
