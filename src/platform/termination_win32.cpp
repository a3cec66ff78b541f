#include <windows.h>

#include "platform/termination.h"
#include "platform/threads.h"

namespace quorvane {
namespace {

// Set once, before the handlers can run.
EventLoop* watched_loop = nullptr;
std::function<void()>* termination_request = nullptr;

// The system ends the process once a handler of the session's end returns, so it gives the loop a moment to exit.
constexpr DWORD end_of_session_grace_ms = 2'000;

void request_end() { watched_loop->post(*termination_request); }

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  request_end();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT) ::Sleep(end_of_session_grace_ms);
  return TRUE;
}

LRESULT CALLBACK on_window_message(HWND window, UINT message, WPARAM wide, LPARAM wide_long) {
  switch (message) {
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      if (wide != FALSE) {
        request_end();
        ::Sleep(end_of_session_grace_ms);
      }
      return 0;
    case WM_CLOSE: request_end(); return 0;
    default: return ::DefWindowProcW(window, message, wide, wide_long);
  }
}

// A hidden top-level window, which is what hears the end of the session and a polite request to close the program
// (taskkill without /F) when there is no console.
void listen_on_hidden_window() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  const WNDCLASSW kind{
      .lpfnWndProc = on_window_message, .hInstance = instance, .lpszClassName = L"QuorvaneTermination"};
  if (::RegisterClassW(&kind) == 0) return;
  if (::CreateWindowExW(0, kind.lpszClassName, L"Quorvane", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr) ==
      nullptr) {
    return;
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
}

}  // namespace

// Ctrl+C, Ctrl+Break and closing the console, where there is one; the end of the session; and a close request.
void watch_termination(EventLoop& loop, std::function<void()> on_request) {
  watched_loop = &loop;
  termination_request = new std::function<void()>(std::move(on_request));
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
  (void)start_thread("termination", listen_on_hidden_window);
}

}  // namespace quorvane
