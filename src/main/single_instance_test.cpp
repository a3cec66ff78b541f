#include "main/single_instance.h"

#include <gtest/gtest.h>

#include <future>

#include "base/text.h"
#include "main/startup.h"
#include "platform/testing/instance_folder.h"
#include "platform/testing/temporary_folder.h"

namespace quorvane {
namespace {

TEST(InstanceNames, FollowTheNamespace) {
  const std::pair<std::optional<std::string>, std::string_view> cases[] = {
      {std::nullopt, ""},
      {"Quorvane/Desktop", ""},
      {"quorvane/desktop", ""},
      {"  ", ""},
      {" Tarnwick/Desktop ", ".tarnwick.desktop"},
      {"Test_1/a-b", ".test_1.a-b"},
      {"x/한", ".x.."},
  };
  for (const auto& [space, suffix] : cases) {
    const InstanceNames names = instance_names(space);
    EXPECT_EQ(names.lock, "Quorvane.Desktop.SingleInstance" + std::string(suffix)) << space.value_or("none");
    EXPECT_EQ(names.activation, "Quorvane.Desktop.Activate" + std::string(suffix)) << space.value_or("none");
  }
}

TEST(SingleInstance, ALaterStartSignalsTheFirst) {
  TemporaryFolder folder;
  const Path data = folder.path / "data";
  const Path instances = test_instance_folder(folder.path);
  const InstanceNames names = instance_names("Single/Test");
  ASSERT_EQ(check_single_instance(system_files(), instances, names), InstanceRole::first);
  EXPECT_EQ(take_instance_call_failure(), std::nullopt);
  EXPECT_TRUE(single_instance_handle());

  std::promise<void> activated;
  spawn_single_instance_thread([&activated] { activated.set_value(); }, new_report_state(data, ""));
  EXPECT_EQ(check_single_instance(system_files(), instances, names), InstanceRole::another_runs);
  EXPECT_EQ(activated.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(contains(system_files().read(data / "logs" / "host.log", 4096).value_or(""), "event=activate\r\n"));

  // Another namespace runs beside it.
  ASSERT_EQ(check_single_instance(system_files(), instances, instance_names("Other/Test")), InstanceRole::first);
  release_single_instance();
  release_single_instance();
  EXPECT_FALSE(single_instance_handle());
}

TEST(SingleInstance, GoesOnWithoutTheCallsThatFail) {
  TemporaryFolder folder;
  const Path blocked = folder.path / "file";
  ASSERT_TRUE(system_files().write(blocked, ""));
  EXPECT_EQ(check_single_instance(system_files(), blocked, instance_names("Blocked/Test")), InstanceRole::first);
  const std::optional<InstanceCallFailure> failure = take_instance_call_failure();
  ASSERT_TRUE(failure);
  // The later of the two failed calls is the one remembered.
  EXPECT_EQ(failure->call, "create_event");
#ifdef _WIN32
  constexpr unsigned no_such_folder = 3;  // ERROR_PATH_NOT_FOUND
#else
  constexpr unsigned no_such_folder = 20;  // ENOTDIR
#endif
  EXPECT_EQ(failure->os_code, no_such_folder);
  EXPECT_EQ(take_instance_call_failure(), std::nullopt);
  EXPECT_FALSE(single_instance_handle());
}

TEST(StartupFailure, NamesItsKind) {
  const std::pair<StartupFailure, std::string_view> cases[] = {
      {{"x", FailureKind::io, "NotFound"}, "io_NotFound"},
      {{"x", FailureKind::webview, "BrowserMissing"}, "webview_BrowserMissing"},
      {{"x", FailureKind::webview, "AVeryLongKindOfFailureName"}, "webview_AVeryLongKindOfFai"},
      {{"x", FailureKind::webview, "Window(label)"}, "webview_Window"},
      {{"x", FailureKind::other, ""}, "other"},
  };
  for (const auto& [failure, reason] : cases) EXPECT_EQ(startup_failure_reason(failure), reason);
}

}  // namespace
}  // namespace quorvane
