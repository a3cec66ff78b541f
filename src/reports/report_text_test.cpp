/*
 * Checks redaction and the cleaners built on it with inputs at their limits. The redaction cases
 * are a table of text and expected result run through one parameterised test, and the other tests
 * call one function each. File reading runs on a fake disk.
 */
#include "reports/report_text.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_files.h"

namespace quorvane {
namespace {

struct RedactionCase {
  std::string_view text;
  std::string_view redacted;
};

class Redaction : public testing::TestWithParam<RedactionCase> {};

TEST_P(Redaction, KeepsSecretsAndTheHomeFolderOut) {
  // Given explicitly, so the results do not depend on the environment of the machine. One folder
  // contains a space and the other uses forward slashes.
  const std::vector<std::string> homes = {"C:\\Users\\Kim Min", "/home/kim"};
  EXPECT_EQ(redact_text(GetParam().text, homes), GetParam().redacted);
}

// The cases cover each pass and its limits. A home folder matches as a plain prefix, so
// "/home/kimchi" becomes "%USERPROFILE%chi". Text after a value stays, as "&user=a" does, and long
// words are hidden only when too many of their letters are capitals.
INSTANTIATE_TEST_SUITE_P(
    Cases, Redaction,
    testing::Values(RedactionCase{"open c:\\users\\KIM MIN\\app.log", "open %USERPROFILE%\\app.log"},
                    RedactionCase{"open C:/Users/Kim Min/app.log", "open %USERPROFILE%/app.log"},
                    RedactionCase{"cwd /home/kim/work and /home/kimchi", "cwd %USERPROFILE%/work and %USERPROFILE%chi"},
                    RedactionCase{"D:\\\\Users\\lee\\x and E:/USERS/park:", "%USERPROFILE%\\x and %USERPROFILE%:"},
                    RedactionCase{"Authorization: Bearer abc.def-ghi rest", "Authorization: [redacted] rest"},
                    RedactionCase{"bearer xyz then", "bearer [redacted] then"},
                    RedactionCase{"password=hunter2&user=a", "password=[redacted]&user=a"},
                    RedactionCase{"{\"accessToken\": \"s3cr3t\", \"n\": 1}",
                                  "{\"accessToken\": \"[redacted]\", \"n\": 1}"},
                    RedactionCase{"Cookie: sid=1; x=2", "Cookie: [redacted]; x=2"},
                    RedactionCase{"connectionCode=QV-1234", "connectionCode=[redacted]"},
                    RedactionCase{"token plain words", "token plain words"},
                    RedactionCase{"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig done", "jwt [redacted] done"},
                    RedactionCase{"key AbCdEfGhIjKlMnOpQrStUvWxYz0123 ok", "key [redacted] ok"},
                    RedactionCase{"a.verylongwordthatisjustlowercase.b", "a.verylongwordthatisjustlowercase.b"},
                    RedactionCase{"x.VeryLongMixedCaseWordsAreAlsoKept.y", "x.VeryLongMixedCaseWordsAreAlsoKept.y"},
                    RedactionCase{"x.VERYLONGUPPERCASEWORDSAREHIDDEN.y", "x.[redacted].y"}));

TEST(SafeFileName, TakesOnlyAPlainLastComponent) {
  EXPECT_EQ(safe_file_name("C:\\app\\client\\Quorvane.Client.dll"), "Quorvane.Client.dll");
  EXPECT_EQ(safe_file_name("/opt/x/ hostfxr_1-2.so "), "hostfxr_1-2.so");
  EXPECT_EQ(safe_file_name("plain"), "plain");
  // The last path has an explicit length of 4 to keep its NUL byte. Without it the view would end
  // at the slash, and the name would be refused for being empty instead.
  for (const std::string_view refused :
       {std::string_view("/a/.hidden"), std::string_view("/a/"), std::string_view("/a/b c"),
        std::string_view("/a/설치"), std::string_view("/a/\0b", 4)}) {
    EXPECT_EQ(safe_file_name(refused), std::nullopt) << refused;
  }
  // One byte over the limit of 128.
  EXPECT_EQ(safe_file_name(std::string(129, 'a')), std::nullopt);
}

TEST(CleanReportText, BoundsTheTextBeforeAndAfterRedaction) {
  // Longer than 800, four times the limit, so the first cut applies and finds no white space to go
  // back to.
  const std::string solid(900, 'a');
  EXPECT_EQ(clean_report_text(solid, 200), "") << "a long run without white space is no text";
  std::string spaced = solid;
  // The first cut now goes back to this space and keeps 300 letters, which the second cut shortens
  // to 200.
  spaced[300] = ' ';
  EXPECT_EQ(clean_report_text(spaced, 200), std::string(200, 'a'));
  // Exactly 800 characters are not over the first bound, so a solid run survives and only the
  // final cut applies.
  EXPECT_EQ(clean_report_text(std::string(800, 'b'), 200), std::string(200, 'b'));
  EXPECT_EQ(clean_report_text(" a\tb\nc \x01", 200), "a b c");
  EXPECT_EQ(clean_report_text("\x01\x02", 200), "");
  EXPECT_EQ(clean_report_text("abc   def", 5), "abc") << "white space left at the cut goes";
  EXPECT_EQ(clean_report_text("요청 실패: password=1234", 100), "요청 실패: password=[redacted]");
}

TEST(CleanReportLines, SkipsEmptyResultsAndKeepsTheFirst) {
  // The blank text and the control character take no place, and "three" comes after the count of 2
  // is reached.
  EXPECT_EQ(clean_report_lines({" ", "one", "\x01", "two", "three"}, 2), (std::vector<std::string>{"one", "two"}));
}

TEST(CleanReportContext, KeepsSixteenSafeScalarMembersInKeyOrder) {
  Json context = Json::object();
  // Counting from 100 gives all keys the same length, so their text order is their number order.
  // The 16 kept are k100 to k115, and k116 is the first one dropped.
  for (int i = 0; i < 20; ++i) context["k" + std::to_string(100 + i)] = i;
  Json cleaned = clean_report_context(context);
  ASSERT_EQ(cleaned.size(), 16u);
  EXPECT_EQ(cleaned.begin().key(), "k100");
  EXPECT_FALSE(cleaned.contains("k116"));

  // The first two are refused for secret names, the third for its space, the fourth for being one
  // over 40 characters, and the list for being nested. The long text is cut to 120, and the empty
  // one stays.
  cleaned = clean_report_context({{"accessToken", "x"},
                                  {"API-Key", 1},
                                  {"a b", 1},
                                  {std::string(41, 'k'), 1},
                                  {"list", Json::array()},
                                  {"empty", ""},
                                  {"long", std::string(130, 'x') + " y"},
                                  {"ok", true}});
  EXPECT_EQ(cleaned, Json({{"empty", ""}, {"long", std::string(120, 'x')}, {"ok", true}}));
}

TEST(CleanContextValue, RefusesWhatLooksLikeACredential) {
  EXPECT_EQ(clean_context_value(Json(42)), "42");
  EXPECT_EQ(clean_context_value(Json(true)), std::nullopt);
  EXPECT_EQ(clean_context_value(Json("  kim  ")), "kim");
  // Too long a value is cut to 64 characters, not refused.
  EXPECT_EQ(clean_context_value(Json(std::string(300, 'n'))), std::string(64, 'n'));
  EXPECT_EQ(clean_context_value(Json("a\x01"
                                     "b")),
            "ab");
  // Covers both prefixes and markers in mixed case, and a text that trims to nothing.
  for (const char* refused : {"Client_abc", "eyJhbGci", "my Bearer x", "token=1", "x password:2", "   "}) {
    EXPECT_EQ(clean_context_value(Json(refused)), std::nullopt) << refused;
  }
}

TEST(ReadTextLimited, RefusesMoreThanTheLimitAndBrokenText) {
  FakeFiles files;
  // Exactly the limit is still accepted; one byte more is not.
  files.put("/d/exact", std::string(10, 'a'));
  files.put("/d/over", std::string(11, 'a'));
  // These bytes never occur in UTF-8. The file is short enough, so only the encoding can refuse
  // it.
  files.put("/d/broken", "\xff\xfe");
  EXPECT_EQ(read_text_limited(files, "/d/exact", 10), std::string(10, 'a'));
  EXPECT_EQ(read_text_limited(files, "/d/over", 10).error().kind, io_kind::invalid_data);
  EXPECT_EQ(read_text_limited(files, "/d/broken", 10).error().kind, io_kind::invalid_data);
  // An error of the disk itself is passed on, not turned into `invalid_data`.
  EXPECT_EQ(read_text_limited(files, "/d/missing", 10).error().kind, io_kind::not_found);
}

}  // namespace
}  // namespace quorvane
