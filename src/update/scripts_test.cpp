#include "update/scripts.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace quorvane {
namespace {

std::vector<std::string> lines_of(const std::string& script) {
  EXPECT_TRUE(script.ends_with("\r\n"));
  std::vector<std::string> lines;
  for (const std::string_view line : split(script, '\n')) {
    if (!line.empty()) lines.emplace_back(line.substr(0, line.size() - 1));
  }
  return lines;
}

TEST(UpdateScripts, NameTheProductAndTheVersion) {
  const auto header = lines_of(update_window_title("Quorvane-Windows-0.20.128-https-setup.exe"));
  EXPECT_EQ(header, (std::vector<std::string>{"@echo off", "chcp 65001 >nul", "title Quorvane 업데이트", "echo.",
                                              "echo   Quorvane 를 새 버전 0.20.128 으로 업데이트하는 중입니다.",
                                              "echo   잠시만 기다려 주세요. 끝나면 프로그램이 저절로 다시 열립니다.",
                                              "echo   이 창은 닫지 마세요.", "echo."}));
  EXPECT_EQ(lines_of(update_window_title("Tarnwick-Windows-x"))[2], "title Tarnwick 업데이트");
  EXPECT_EQ(lines_of(update_window_title("Quorvane-Setup.exe"))[4],
            "echo   Quorvane 를 새 버전으로 업데이트하는 중입니다.");
}

TEST(UpdateScripts, TheWindowWaitsForTheRunnersMarker) {
  const auto lines = lines_of(update_window_script("setup.exe", "C:\\Users\\Kim Min\\100%\\update-window.done", 691));
  const std::vector<std::string> after_header(lines.begin() + 8, lines.end());
  EXPECT_EQ(after_header,
            (std::vector<std::string>{
                "set /a waited=0", ":wait", "if exist \"C:\\Users\\Kim Min\\100%%\\update-window.done\" goto done",
                "if %waited% geq 691 exit /b 0", "set /a waited+=1",
                "\"%SystemRoot%\\System32\\timeout.exe\" /t 1 /nobreak >nul", "goto wait", ":done",
                "set /p result=<\"C:\\Users\\Kim Min\\100%%\\update-window.done\"",
                "if \"%result%\"==\"ok\" echo   설치를 마쳤습니다. 프로그램을 다시 여는 중입니다.",
                "if not \"%result%\"==\"ok\" echo   프로그램을 다시 여는 중입니다.",
                "\"%SystemRoot%\\System32\\timeout.exe\" /t 3 /nobreak >nul"}));
}

TEST(UpdateScripts, TheFallbackSaysTheInstallationEndedOnlyWhenItDid) {
  const auto lines = lines_of(apply_update_script("Quorvane-Windows-1.0.0-https-setup.exe", "D:\\%TEMP%\\set\"up.exe",
                                                  "D:\\up\\apply-result.txt", "C:\\Program Files\\Quorvane\\q.exe"));
  const std::vector<std::string> after_header(lines.begin() + 8, lines.end());
  EXPECT_EQ(after_header,
            (std::vector<std::string>{"\"%SystemRoot%\\System32\\timeout.exe\" /t 3 /nobreak >nul",
                                      "\"D:\\%%TEMP%%\\setup.exe\" /S", "set result=%ERRORLEVEL%",
                                      ">\"D:\\up\\apply-result.txt\" echo %result%",
                                      "if \"%result%\"==\"0\" echo   설치를 마쳤습니다. 프로그램을 다시 여는 중입니다.",
                                      "if not \"%result%\"==\"0\" echo   프로그램을 다시 여는 중입니다.",
                                      "start \"\" \"C:\\Program Files\\Quorvane\\q.exe\""}));
}

}  // namespace
}  // namespace quorvane
