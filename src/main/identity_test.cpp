#include "main/identity.h"

#include <gtest/gtest.h>

#include "base/testing/fake_event_loop.h"
#include "base/text.h"
#include "platform/testing/fake_files.h"
#include "reports/identity.h"

namespace quorvane {
namespace {

class IdentityTest : public testing::Test {
 protected:
  std::vector<std::string> identity_lines() const {
    std::vector<std::string> lines;
    const std::string log = files.content("/data/logs/host.log").value_or("");
    for (const std::string_view line : split(log, '\n')) {
      if (contains(line, "event=identity")) lines.emplace_back(trim(line.substr(line.find("event="))));
    }
    return lines;
  }

  FakeEventLoop loop;
  FakeFiles files{loop};
  std::shared_ptr<ReportState> reports = [this] {
    files.put("/data/logs/.keep", "");
    return new_report_state("/data", "https://server.test", files, loop);
  }();
  const Path file = "/data/identity.json";
};

TEST_F(IdentityTest, KeepsTheFileInLineWithTheCache) {
  EXPECT_TRUE(apply_identity(*reports, "operator", nullptr));
  EXPECT_EQ(files.content(file), R"({"username":"operator","deviceId":null})");
  EXPECT_TRUE(apply_identity(*reports, "operator", nullptr));
  EXPECT_TRUE(apply_identity(*reports, 1234, "device-7"));
  EXPECT_EQ(files.content(file), R"({"username":"1234","deviceId":"device-7"})");
  EXPECT_EQ(current_identity(*reports), (Identity{"1234", "device-7"}));

  // Deleted by hand: the same values write it again.
  ASSERT_TRUE(files.remove(file));
  EXPECT_TRUE(apply_identity(*reports, 1234, "device-7"));
  EXPECT_TRUE(files.content(file));

  EXPECT_TRUE(apply_identity(*reports, nullptr, Json()));
  EXPECT_FALSE(files.content(file));
  EXPECT_TRUE(apply_identity(*reports, Json::array(), "bearer abcdefgh"));

  EXPECT_EQ(identity_lines(),
            (std::vector<std::string>{
                "event=identity user=set device=none saved=true", "event=identity user=set device=set saved=true",
                "event=identity user=set device=set saved=true", "event=identity user=none device=none saved=true"}));
}

TEST_F(IdentityTest, TakesTheNewValuesEvenWhenTheFileFails) {
  files.put(file, R"({"username":"old","deviceId":null})");
  files.failure = [](std::string_view operation, const Path& path) -> std::optional<IoError> {
    const bool reads = operation == "read" || operation == "status";
    if (!reads && contains(path.filename().string(), "identity")) {
      return IoError{.kind = "StorageFull", .os_code = 28};
    }
    return std::nullopt;
  };
  EXPECT_FALSE(apply_identity(*reports, "new", nullptr));
  EXPECT_EQ(current_identity(*reports).username, "new");
  EXPECT_EQ(files.content(file), R"({"username":"old","deviceId":null})");

  // The next call with the same values writes the file that the failure left behind, and then nothing more.
  files.failure = nullptr;
  EXPECT_TRUE(apply_identity(*reports, "new", nullptr));
  EXPECT_EQ(files.content(file), R"({"username":"new","deviceId":null})");
  EXPECT_TRUE(apply_identity(*reports, "new", nullptr));
  EXPECT_EQ(identity_lines(), (std::vector<std::string>{"event=identity user=set device=none saved=false",
                                                        "event=identity user=set device=none saved=true"}));
}

TEST_F(IdentityTest, IsReadFromTheFileOnce) {
  files.put(file, R"({"username":"first","deviceId":7,"other":true})");
  EXPECT_EQ(current_identity(*reports), (Identity{"first", "7"}));
  files.put(file, std::string(4097, ' '));
  EXPECT_EQ(current_identity(*reports), (Identity{"first", "7"}));
  EXPECT_EQ(read_identity_file(files, "/data"), Identity{});
}

}  // namespace
}  // namespace quorvane
