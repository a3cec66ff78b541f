#include "main/config.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_files.h"
#include "platform/testing/rooted_path.h"

namespace quorvane {
namespace {

const Path resources = "/opt/quorvane/resources";

std::string outcome(const Result<DesktopConfig>& config) { return config ? "valid" : config.error(); }

Result<DesktopConfig> read_text(std::string_view text) {
  FakeFiles files;
  files.put(resources / "desktop-config.json", text);
  return read_desktop_config(files, resources);
}

std::string config_text(std::string_view origin, std::string_view allow, std::string_view device,
                        std::string_view space) {
  return fmt::format(R"({{"serverOrigin":{},"allowLocalHttp":{},"deviceName":{},"stateNamespace":{}}})", origin, allow,
                     device, space);
}

TEST(DesktopConfig, ReadsOneRecordOfFourMembers) {
  const auto valid = [](std::string_view origin) {
    return config_text(origin, "false", R"("PC")", R"("Quorvane/Desktop")");
  };
  const std::pair<std::string, std::string_view> cases[] = {
      {valid(R"("https://server.test")"), "valid"},
      {" \r\n" + valid(R"("https://server.test")") + "\t\n", "valid"},
      {R"(["https://server.test",false,"PC","a/b"])", "valid"},
      {R"(["https://server.test",false,"PC"])", config_message::invalid},
      {"", config_message::invalid},
      {"  \n", config_message::invalid},
      {"\xEF\xBB\xBF" + valid(R"("https://server.test")"), config_message::invalid},
      {valid(R"("https://server.test")") + "x", config_message::invalid},
      {R"({"serverOrigin":"https://server.test","deviceName":"PC","stateNamespace":"a"})", config_message::invalid},
      {config_text(R"("https://server.test")", R"("true")", R"("PC")", R"("a")"), config_message::invalid},
      {config_text(R"("https://server.test")", "false", "null", R"("a")"), config_message::invalid},
      {R"({"serverOrigin":"https://server.test","allowLocalHttp":false,"deviceName":"PC","deviceName":"PC",)"
       R"("stateNamespace":"a"})",
       config_message::invalid},
      {R"({"serverOrigin":"https://server.test","allowLocalHttp":false,"deviceName":"PC","stateNamespace":"a",)"
       R"("extra":1})",
       config_message::invalid},
      {valid("1"), config_message::invalid},
      {valid(R"("not a url")"), config_message::origin_required},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(read_text(text)), expected) << text;
}

TEST(DesktopConfig, ReadsAtMostItsLimit) {
  std::string text = config_text(R"("https://server.test")", "false", R"("PC")", R"("a")");
  text += std::string(desktop_config_max_bytes - text.size(), ' ');
  EXPECT_EQ(outcome(read_text(text)), "valid");
  EXPECT_EQ(outcome(read_text(text + " ")), config_message::too_large);

  FakeFiles files;
  EXPECT_EQ(outcome(read_desktop_config(files, resources)), config_message::missing);
  files.put(resources / "desktop-config.json", "{}");
  files.failure = [](std::string_view, const Path&) { return IoError{.kind = "Interrupted", .os_code = 4}; };
  EXPECT_EQ(outcome(read_desktop_config(files, resources)), config_message::unreadable);
}

TEST(DesktopConfig, ChecksEachRule) {
  struct Case {
    std::string_view origin;
    bool allow_local_http;
    std::string device;
    std::string_view space;
    std::string_view expected;
  };
  const std::string letters_80(80, 'a');
  const std::string letters_49(49, 'a');
  std::string astral_40;
  for (int i = 0; i < 40; ++i) astral_40 += "\U0001F600";
  const Case cases[] = {
      {"https://server.test:8443", false, "PC", "Quorvane/Desktop", "valid"},
      {"https://server.test/api", false, "PC", "a", config_message::origin_restricted},
      {"https://server.test/?", false, "PC", "a", config_message::origin_restricted},
      {"https://server.test/#", false, "PC", "a", config_message::origin_restricted},
      {"https://user@server.test", false, "PC", "a", config_message::origin_restricted},
      {"http://localhost:5173", false, "PC", "a", config_message::origin_restricted},
      {"http://localhost:5173", true, "PC", "a", "valid"},
      {"http://127.0.0.1", true, "PC", "a", "valid"},
      {"http://[::1]:9", true, "PC", "a", "valid"},
      {"http://192.168.0.10", true, "PC", "a", config_message::origin_restricted},
      {"ftp://server.test", true, "PC", "a", config_message::origin_restricted},
      {"server.test", false, "PC", "a", config_message::origin_required},
      {"https://server.test", false, letters_80, "a", "valid"},
      {"https://server.test", false, letters_80 + "a", "a", config_message::device_name_invalid},
      {"https://server.test", false, astral_40, "a", "valid"},
      {"https://server.test", false, astral_40 + "\U0001F600", "a", config_message::device_name_invalid},
      {"https://server.test", false, " PC", "a", config_message::device_name_invalid},
      {"https://server.test", false, "P\tC", "a", config_message::device_name_invalid},
      {"https://server.test", false, "P\u0085C", "a", config_message::device_name_invalid},
      {"https://server.test", false, "", "a", config_message::device_name_invalid},
      {"https://server.test", false, "한 \"PC\" \\", "a/b/c", "valid"},
      {"https://server.test", false, "PC", "a/b/c/d", config_message::namespace_invalid},
      {"https://server.test", false, "PC", "a//b", config_message::namespace_invalid},
      {"https://server.test", false, "PC", "/a", config_message::namespace_invalid},
      {"https://server.test", false, "PC", "a/", config_message::namespace_invalid},
      {"https://server.test", false, "PC", "-a", config_message::namespace_invalid},
      {"https://server.test", false, "PC", "a.b", config_message::namespace_invalid},
      {"https://server.test", false, "PC", "con", config_message::namespace_invalid},
      {"https://server.test", false, "PC", "x/Lpt5", config_message::namespace_invalid},
      {"https://server.test", false, "PC", letters_49, config_message::namespace_invalid},
      {"https://server.test", false, "PC", "COM0/CONSOLE/com10", "valid"},
  };
  for (const Case& each : cases) {
    const DesktopConfig config{std::string(each.origin), each.allow_local_http, each.device, std::string(each.space)};
    const Result<> checked = validate_desktop_config(config);
    EXPECT_EQ(checked ? "valid" : checked.error(), each.expected)
        << each.origin << " " << each.device << " " << each.space;
  }
}

TEST(DesktopConfig, PlacesTheDataFolderByNamespace) {
  DesktopConfig config{"https://server.test", false, "PC", "Tarnwick/Desktop"};
  EXPECT_EQ(data_dir_from_config(config, rooted("/home/op/.local/share")),
            rooted("/home/op/.local/share/Tarnwick/Desktop"));
  EXPECT_EQ(data_dir_from_config(config, "relative/share").error(), config_message::data_dir_required);
  config.device_name.clear();
  EXPECT_EQ(data_dir_from_config(config, rooted("/home")).error(), config_message::device_name_invalid);

  FakeFiles files;
  const Path executable = "/opt/quorvane/quorvane";
  EXPECT_EQ(read_state_namespace(files, executable), std::nullopt);
  files.put(resources / "desktop-config.json", config_text(R"("https://s.test")", "false", R"("PC")", R"("q/d")"));
  EXPECT_EQ(read_state_namespace(files, executable), "q/d");
  EXPECT_EQ(local_data_dir("/data", read_state_namespace(files, executable)), Path("/data/q/d"));
  EXPECT_EQ(local_data_dir(std::nullopt, "q/d"), std::nullopt);
  EXPECT_EQ(local_data_dir("/data", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace quorvane
