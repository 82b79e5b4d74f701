// Keeps Wine's desktop for as long as this Wine runs. Wine ends the desktop's own process
// once no program uses the desktop, and the next program with a window starts it again; started
// under a test, it would hold that test's output open and outlive it. A window, never shown, is
// use enough.
//   hold-wine-desktop.exe FILE     makes FILE once the desktop is up
#include <windows.h>
//
#include <shellapi.h>

int main() {
  int count = 0;
  LPWSTR* const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2 ||
      CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr) ==
          nullptr) {
    return 1;
  }
  const HANDLE ready =
      CreateFileW(arguments[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready == INVALID_HANDLE_VALUE) {
    return 1;
  }
  CloseHandle(ready);
  // Ending Wine ends it.
  Sleep(INFINITE);
  return 0;
}
