/*
 * Pins the stored text of records, how strictly they are read back, and the conditions under which
 * a review lets an order resume. The reading tests write a valid sample to text, change a piece of
 * it and parse the result, so they depend on the exact spelling the writer produces. The resume
 * test works on the structures instead, starting from a pair that is accepted and spoiling it in a
 * different way for each case.
 */
#include "live/execution/records.h"

#include <gtest/gtest.h>

#include <functional>

#include "live/execution/testing/samples.h"

namespace quorvane {
namespace {

// Replaces the first occurrence only, in its own copy of the text, so one valid sample serves many
// cases. When the pattern is absent the expectation names it and replace then throws
// std::out_of_range, so no case runs on unchanged text.
std::string with(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// The sample has no server order id to begin with, so the three resets leave every optional field
// of the record absent. Comparing the whole text also pins key order and spacing: swapping two
// entries in fields() would still read back equal, but fails here.
TEST(Records, WriteEveryKeyInOrderWithNullsInPlace) {
  Record record = samples::record();
  record.round_id.reset();
  record.side.reset();
  record.amount.reset();
  std::string text;
  write_record_json(record, text);
  EXPECT_EQ(text, R"({"version":1,"state":"unknown","binding":{"origin":"https://server.test","account":")" +
                      samples::account + R"(","device":")" + samples::device + R"(","session":")" + samples::session +
                      R"(","bridge":"bridge-1","execution":"0b3e7c1a-58f4-4d2e-9a61-3f0c2b7d9e18","epoch":7},)"
                      R"("orderId":"order-1","serverOrderId":null,"tableId":"evo_table","roundId":null,"side":null,)"
                      R"("amount":null,"cancel":false})");
  EXPECT_EQ(parse_record<Record>(text), record);
}

TEST(Records, KeepIntegersExactToSixtyFourBits) {
  Record record = samples::record();
  // The largest unsigned 64-bit value. A path through double would round it to
  // 18446744073709551616, one past the range.
  record.binding.epoch = 18'446'744'073'709'551'615U;
  // The lowest signed 64-bit value needs the subtraction, because 9223372036854775808 alone does
  // not fit the signed type before the minus applies.
  record.amount = -9'223'372'036'854'775'807 - 1;
  const std::string text = record_text(record);
  EXPECT_NE(text.find(R"("epoch":18446744073709551615)"), std::string::npos);
  EXPECT_NE(text.find(R"("amount":-9223372036854775808)"), std::string::npos);
  EXPECT_EQ(parse_record<Record>(text, 16), record);

  ResumeReview review = samples::review(samples::record());
  review.charged_amount = 9'223'372'036'854'775'807;
  EXPECT_EQ(parse_record<ResumeReview>(record_text(review)), review);
}

// Reading judges types and ranges, not meaning, which is why a negative amount and version 2 still
// read.
TEST(Records, ReadStrictlyByType) {
  const std::string valid = record_text(samples::record());
  struct Case {
    std::string_view what;
    std::string text;
    bool reads;
  };
  // A missing optional key reads like null, while a missing required key refuses the record. The
  // large numbers each lie one past their type: 4294967296 for the 32-bit version,
  // 9223372036854775808 for the signed amount. 1.0 and 1e4 are whole in value but refused for
  // their spelling.
  const Case cases[] = {
      {"as written", valid, true},
      {"without the optional keys", with(with(valid, R"("serverOrderId":null,)", ""), R"(,"amount":10000)", ""), true},
      {"a negative amount", with(valid, R"("amount":10000)", R"("amount":-5)"), true},
      {"version 2, for the opening to judge", with(valid, R"("version":1)", R"("version":2)"), true},
      {"without orderId", with(valid, R"("orderId":"order-1",)", ""), false},
      {"without cancel", with(valid, R"(,"cancel":false)", ""), false},
      {"an unknown key", with(valid, R"("cancel":false)", R"("cancel":false,"note":1)"), false},
      {"an unknown key in the binding", with(valid, R"("epoch":7)", R"("epoch":7,"note":1)"), false},
      {"a binding key missing", with(valid, R"("bridge":"bridge-1",)", ""), false},
      {"version -1", with(valid, R"("version":1)", R"("version":-1)"), false},
      {"version 1.0", with(valid, R"("version":1)", R"("version":1.0)"), false},
      {"version 2^32", with(valid, R"("version":1)", R"("version":4294967296)"), false},
      {"an amount of 1.5", with(valid, R"("amount":10000)", R"("amount":1.5)"), false},
      {"an amount of 1e4", with(valid, R"("amount":10000)", R"("amount":1e4)"), false},
      {"an amount past 2^63", with(valid, R"("amount":10000)", R"("amount":9223372036854775808)"), false},
      {"an epoch past 2^64", with(valid, R"("epoch":7)", R"("epoch":18446744073709551616)"), false},
      {"a null table", with(valid, R"("tableId":"evo_table")", R"("tableId":null)"), false},
      {"an array", "[]", false},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(parse_record<Record>(item.text).has_value(), item.reads) << item.what;
  }
}

TEST(Records, ReadTheServersViewsStrictly) {
  // The two flags left out stay false by default, and the edits below search for exactly that
  // text.
  const Reconciliation seen{.version = 4'294'967'295U,
                            .authority = "observation_only",
                            .evidence_source = "client_reported",
                            .account_binding = samples::account,
                            .device_binding = samples::device,
                            .session_id = samples::session,
                            .order = samples::review(samples::record()).order};
  const std::string valid = record_text(seen);
  EXPECT_EQ(parse_record<Reconciliation>(valid), seen);
  EXPECT_EQ(parse_record<Reconciliation>(with(valid, R"("roundId":"round-1")", R"("roundId":null)"))->order.round_id,
            std::nullopt);
  // In turn: a required flag missing, null for a flag that is not optional, an unknown key inside
  // the nested order, and a whole-number field written with a fraction.
  for (const std::string& text : {
           with(valid, R"("settlementVerified":false,)", ""),
           with(valid, R"("canReleaseNativeRecord":false)", R"("canReleaseNativeRecord":null)"),
           with(valid, R"("status":"acked")", R"("status":"acked","uid":"u1")"),
           with(valid, R"("ackedAmount":10000)", R"("ackedAmount":1.0)"),
       }) {
    EXPECT_FALSE(parse_record<Reconciliation>(text)) << text;
  }

  const std::string review = record_text(samples::review(samples::record()));
  EXPECT_TRUE(parse_record<ResumeReview>(review));
  // chargedAmount is the last key, so the comma before it goes too; otherwise the text would be
  // refused as broken JSON and not for the missing key.
  EXPECT_FALSE(parse_record<ResumeReview>(with(review, R"(,"chargedAmount":10000)", "")));
  EXPECT_FALSE(parse_record<ResumeReview>(with(review, R"("chargedAmount":10000)", R"("chargedAmount":10000,"x":1)")));
}

TEST(Records, TellAReviewThatLetsTheRecordResume) {
  const Record record = samples::record();
  const ResumeReview base = samples::review(record);
  // Stops the test if the untouched pair is refused, since every refusal below would then pass
  // without proving anything.
  ASSERT_TRUE(resume_review_applies(record, base));

  using Change = std::function<void(Record&, ResumeReview&)>;
  // Changes receive both sides because some rules are broken from the record, such as a dropped
  // round that the order still names. "Charged nothing" sets all the amounts to 0 so that they
  // agree and only the rule of a positive charge can refuse. The last update time lacks the offset
  // that RFC 3339 requires.
  const std::pair<std::string_view, Change> refusals[] = {
      {"version 2", [](Record&, ResumeReview& r) { r.version = 2; }},
      {"another authority", [](Record&, ResumeReview& r) { r.authority = "Operator_reviewed_resume"; }},
      {"settlement verified", [](Record&, ResumeReview& r) { r.settlement_verified = true; }},
      {"no resume", [](Record&, ResumeReview& r) { r.can_resume = false; }},
      {"33-digit review id", [](Record&, ResumeReview& r) { r.review_id = std::string(33, '9'); }},
      {"empty review id", [](Record&, ResumeReview& r) { r.review_id = ""; }},
      {"a letter in the review id", [](Record&, ResumeReview& r) { r.review_id = "12a"; }},
      {"unreadable review time", [](Record&, ResumeReview& r) { r.reviewed_at = "yesterday"; }},
      {"another device", [](Record&, ResumeReview& r) { r.device_binding = std::string(64, 'e'); }},
      {"the order in another session", [](Record&, ResumeReview& r) { r.order.session_id = std::string(32, '6'); }},
      {"upper-case server id", [](Record&, ResumeReview& r) { r.order.id = std::string(32, 'E'); }},
      {"not the recorded server id", [](Record& d, ResumeReview&) { d.server_order_id = std::string(32, 'f'); }},
      {"another client order", [](Record&, ResumeReview& r) { r.order.client_order_id = "order-2"; }},
      {"a round on one side only", [](Record& d, ResumeReview&) { d.round_id.reset(); }},
      {"another side", [](Record&, ResumeReview& r) { r.order.side = "P"; }},
      {"another amount", [](Record&, ResumeReview& r) { r.order.amount += 1; }},
      {"a cancel", [](Record& d, ResumeReview&) { d.cancel = true; }},
      {"not acked", [](Record&, ResumeReview& r) { r.order.status = "sent"; }},
      {"charged one off", [](Record&, ResumeReview& r) { r.charged_amount -= 1; }},
      {"charged nothing",
       [](Record& d, ResumeReview& r) { d.amount = r.order.amount = r.charged_amount = 0, r.order.acked_amount = 0; }},
      {"no acked amount", [](Record&, ResumeReview& r) { r.order.acked_amount.reset(); }},
      {"acked more than the amount", [](Record&, ResumeReview& r) { r.order.acked_amount = r.order.amount + 1; }},
      {"acked below zero", [](Record&, ResumeReview& r) { r.order.acked_amount = -1; }},
      {"unreadable update time", [](Record&, ResumeReview& r) { r.order.updated_at = "2024-05-01T12:00:00"; }},
  };
  for (const auto& [what, change] : refusals) {
    // Fresh copies for each case keep one change from hiding the effect of the next.
    Record changed_record = record;
    ResumeReview changed_review = base;
    change(changed_record, changed_review);
    EXPECT_FALSE(resume_review_applies(changed_record, changed_review)) << what;
  }

  // The accepting side of two limits: 32 digits pass as a review id where 33 were refused above,
  // and "srv-1" passes as a server id although it is not hexadecimal, because the record already
  // holds the same id.
  ResumeReview acked_all = base;
  acked_all.review_id = std::string(32, '9');
  Record linked = record;
  linked.server_order_id = acked_all.order.id = "srv-1";
  EXPECT_TRUE(resume_review_applies(linked, acked_all));
}

}  // namespace
}  // namespace quorvane
