/* A stand-in for the installer and for the relaunched program in the Windows scenarios. Named "*-setup.exe" it writes
   its arguments to installer-args beside itself and ends with code 3; under any other name it leaves "relaunched"
   beside itself. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static void write_beside(const wchar_t* self, const wchar_t* name, const wchar_t* text) {
  wchar_t path[32768];
  wcscpy(path, self);
  wchar_t* slash = wcsrchr(path, L'\\');
  wcscpy(slash != NULL ? slash + 1 : path, name);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  char bytes[4096];
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
  DWORD written = 0;
  if (size > 0) WriteFile(file, bytes, (DWORD)(size - 1), &written, NULL);
  CloseHandle(file);
}

int main(void) {
  wchar_t self[32768];
  GetModuleFileNameW(NULL, self, 32768);
  if (wcsstr(self, L"-setup.exe") != NULL) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    wchar_t text[4096] = L"";
    for (int i = 1; i < count; ++i) {
      if (i > 1) wcscat(text, L" ");
      wcscat(text, words[i]);
    }
    write_beside(self, L"installer-args", text);
    return 3;
  }
  write_beside(self, L"relaunched", L"");
  return 0;
}
