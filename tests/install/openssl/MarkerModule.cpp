// A DLL that records being loaded: when a process loads it, it appends the
// path of that process's program and a line feed (UTF-16) to a file named
// after itself with ".loaded" appended. Named as a provider
// module in a planted OpenSSL configuration, the file shows that OpenSSL
// read that configuration and loaded the module into the process.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cwchar>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  static const wchar_t kSuffix[] = L".loaded";
  wchar_t path[MAX_PATH + sizeof kSuffix / sizeof kSuffix[0]];
  const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  std::wcscpy(path + length, kSuffix);
  const HANDLE marker =
      CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return TRUE;
  wchar_t program[MAX_PATH + 1];
  DWORD programLength = GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (programLength >= MAX_PATH) programLength = 0;
  program[programLength++] = L'\n';
  DWORD written = 0;
  WriteFile(marker, program, programLength * sizeof(wchar_t), &written, nullptr);
  CloseHandle(marker);
  return TRUE;
}
