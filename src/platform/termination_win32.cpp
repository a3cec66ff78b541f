#include <windows.h>

#include "platform/termination.h"

namespace quorvane {
namespace {

// Set once, before the handler is installed.
EventLoop* watched_loop = nullptr;
std::function<void()>* termination_request = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  watched_loop->post(*termination_request);
  // The system ends the process once this handler returns from a close, so it gives the loop a moment to exit.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT) ::Sleep(2'000);
  return TRUE;
}

}  // namespace

// The console's own requests: Ctrl+C, Ctrl+Break, closing its window and the end of the session.
void watch_termination(EventLoop& loop, std::function<void()> on_request) {
  watched_loop = &loop;
  termination_request = new std::function<void()>(std::move(on_request));
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace quorvane
