#include "update/scripts.h"

#include "base/text.h"
#include "platform/command_script.h"
#include "update/updates_folder.h"

namespace quorvane {
namespace {

constexpr std::string_view timeout_line = "\"%SystemRoot%\\System32\\timeout.exe\" /t ";

std::string lines(std::initializer_list<std::string> each) {
  std::string text;
  for (const std::string& line : each) text += line + "\r\n";
  return text;
}

std::string quoted(std::string_view path) { return "\"" + quoted_script_path(path) + "\""; }

}  // namespace

std::string update_window_title(std::string_view installer_name) {
  const std::string product = installer_name.starts_with("Tarnwick-Windows-") ? "Tarnwick" : "Quorvane";
  const std::string version = installer_version(installer_name);
  const std::string phrase = version == "-" ? "새 버전으로" : "새 버전 " + version + " 으로";
  return lines({"@echo off", "chcp 65001 >nul", "title " + product + " 업데이트", "echo.",
                "echo   " + product + " 를 " + phrase + " 업데이트하는 중입니다.",
                "echo   잠시만 기다려 주세요. 끝나면 프로그램이 저절로 다시 열립니다.", "echo   이 창은 닫지 마세요.",
                "echo."});
}

std::string update_window_script(std::string_view installer_name, std::string_view done_file, int wait_bound) {
  const std::string done = quoted(done_file);
  return update_window_title(installer_name) +
         lines({"set /a waited=0", ":wait", "if exist " + done + " goto done",
                "if %waited% geq " + std::to_string(wait_bound) + " exit /b 0", "set /a waited+=1",
                std::string(timeout_line) + "1 /nobreak >nul", "goto wait", ":done", "set /p result=<" + done,
                "if \"%result%\"==\"ok\" echo   설치를 마쳤습니다. 프로그램을 다시 여는 중입니다.",
                "if not \"%result%\"==\"ok\" echo   프로그램을 다시 여는 중입니다.",
                std::string(timeout_line) + "3 /nobreak >nul"});
}

std::string apply_update_script(std::string_view installer_name, std::string_view installer,
                                std::string_view result_file, std::string_view application) {
  // The exit code is kept at once, so that the message tells the installer's own outcome.
  return update_window_title(installer_name) +
         lines({std::string(timeout_line) + "3 /nobreak >nul", quoted(installer) + " /S", "set result=%ERRORLEVEL%",
                ">" + quoted(result_file) + " echo %result%",
                "if \"%result%\"==\"0\" echo   설치를 마쳤습니다. 프로그램을 다시 여는 중입니다.",
                "if not \"%result%\"==\"0\" echo   프로그램을 다시 여는 중입니다.",
                "start \"\" " + quoted(application)});
}

}  // namespace quorvane
