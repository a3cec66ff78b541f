/* A stand-in for a Linux program that Quorvane.exe starts under Wine, carried over a socket to browser_bridge.mjs,
   which listens on 127.0.0.1 at QUORVANE_RELAY_PORT and runs the program. Named Quorvane.Client.exe it stands for the
   connection host and carries the standard input and output; under any other name, as the browser of
   QUORVANE_BROWSER, it carries the DevTools pipe of descriptors 3 and 4. The mode and the command line go first, as
   one UTF-8 line. */
#include <winsock2.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static SOCKET bridge;
static HANDLE reading;

static DWORD WINAPI pipe_to_bridge(void* unused) {
  (void)unused;
  char buffer[65536];
  DWORD count = 0;
  while (ReadFile(reading, buffer, sizeof buffer, &count, NULL) && count > 0) {
    if (send(bridge, buffer, (int)count, 0) <= 0) break;
  }
  shutdown(bridge, SD_SEND);
  return 0;
}

int main(void) {
  WSADATA version;
  WSAStartup(MAKEWORD(2, 2), &version);
  const char* port = getenv("QUORVANE_RELAY_PORT");
  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_port = htons((u_short)atoi(port != NULL ? port : "0"));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bridge = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (connect(bridge, (struct sockaddr*)&address, sizeof address) != 0) return 1;

  wchar_t self[32768];
  GetModuleFileNameW(NULL, self, 32768);
  const int client = wcsstr(self, L"\\Quorvane.Client.exe") != NULL;
  reading = client ? GetStdHandle(STD_INPUT_HANDLE) : (HANDLE)_get_osfhandle(3);
  HANDLE writing = client ? GetStdHandle(STD_OUTPUT_HANDLE) : (HANDLE)_get_osfhandle(4);

  char line[32768];
  strcpy(line, client ? "stdio " : "pipe ");
  const int mode = (int)strlen(line);
  int size = WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, line + mode, sizeof line - mode - 1, NULL, NULL);
  if (size <= 0) return 1;
  line[mode + size - 1] = '\n';
  send(bridge, line, mode + size, 0);

  CreateThread(NULL, 0, pipe_to_bridge, NULL, 0, NULL);
  char buffer[65536];
  int count;
  while ((count = recv(bridge, buffer, sizeof buffer, 0)) > 0) {
    DWORD written = 0;
    if (!WriteFile(writing, buffer, (DWORD)count, &written, NULL)) break;
  }
  return 0;
}
