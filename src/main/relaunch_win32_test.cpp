#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "base/ids.h"
#include "base/text.h"
#include "main/relaunch.h"
#include "platform/environment.h"
#include "platform/process_watch.h"

namespace quorvane {
namespace {

// A copy of the test program, started by the script, plays the relaunched application when QUORVANE_TEST_RELAUNCHED
// names the file in which it leaves its mark.
const bool relaunched = [] {
  const std::optional<std::string> mark = environment_variable("QUORVANE_TEST_RELAUNCHED");
  if (!mark) return false;
  (void)system_files().write(Path(*mark), "relaunched");
  std::_Exit(0);
}();

TEST(Relaunch, StartsTheProgramAgainFromAFolderWhoseNameTheInterpreterWouldParse) {
  // The script lies in the data folder, whose name never reaches the interpreter's parsing; the program's path is
  // written into the script. (Wine's interpreter refuses the UTF-8 code page, so a Korean name in the program's own
  // path is left to Windows.)
  struct Folder {
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    const Path path = std::filesystem::temp_directory_path() / ("Quorvane 100% & co (x86) " + new_compact_uuid());
  } own;
  const Path& folder = own.path;
  const Path data = folder / "업데이트 %PATH% & ^ 한글";
  const Path program = folder / "Quorvane ^ a&b.exe";
  const Path mark = folder / "relaunched.txt";
  ASSERT_TRUE(system_files().create_directories(data));
  ASSERT_TRUE(system_files().copy(current_executable().value(), program));

  // The runtime's own call sets the system's environment too, which the script inherits.
  ASSERT_EQ(_wputenv_s(L"QUORVANE_TEST_RELAUNCHED", mark.c_str()), 0);
  const auto started = start_relaunch(system_files(), data, program, std::chrono::seconds(0));
  _wputenv_s(L"QUORVANE_TEST_RELAUNCHED", L"");
  ASSERT_TRUE(started) << started.error().first << " " << started.error().second.text();

  const std::string script = system_files().read(data / "relaunch.cmd", 4096).value_or("");
  EXPECT_TRUE(script.starts_with("@echo off\r\nchcp 65001 >nul\r\n")) << script;
  // The "%" of the folder is doubled, so that nothing in the path expands.
  EXPECT_TRUE(contains(script, "100%% & co (x86) ")) << script;
  EXPECT_TRUE(contains(script, "\\Quorvane ^ a&b.exe\"\r\n")) << script;
  bool seen = false;
  for (int wait = 0; wait < 120 && !seen; ++wait) {
    seen = system_files().read(mark, 100).value_or("") == "relaunched";
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_TRUE(seen) << "the program was not started again";

  EXPECT_EQ(start_relaunch(system_files(), folder / "missing", program, std::chrono::seconds(0)).error().first,
            "write_script");
}

}  // namespace
}  // namespace quorvane
