/* A browser for Quorvane.exe under Wine, named in QUORVANE_BROWSER: it carries the DevTools pipe of descriptors 3 and 4
   to a Linux Chromium through browser_bridge.mjs, which listens on 127.0.0.1 at QUORVANE_RELAY_PORT. Its command line
   goes first, as one UTF-8 line. */
#include <winsock2.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

static SOCKET bridge;

static DWORD WINAPI pipe_to_bridge(void* unused) {
  (void)unused;
  HANDLE reading = (HANDLE)_get_osfhandle(3);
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

  char line[32768];
  int size = WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, line, sizeof line - 1, NULL, NULL);
  if (size <= 0) return 1;
  line[size - 1] = '\n';
  send(bridge, line, size, 0);

  CreateThread(NULL, 0, pipe_to_bridge, NULL, 0, NULL);
  HANDLE writing = (HANDLE)_get_osfhandle(4);
  char buffer[65536];
  int count;
  while ((count = recv(bridge, buffer, sizeof buffer, 0)) > 0) {
    DWORD written = 0;
    if (!WriteFile(writing, buffer, (DWORD)count, &written, NULL)) break;
  }
  return 0;
}
