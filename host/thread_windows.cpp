// The windows of a thread, told apart: the plug-in's display, dialogs, menus
// and input-method windows, and what a plug-in left behind.
#include "host_internal.h"

#include <iterator>

namespace {

std::string ClassOf(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
  return TRUE;
}

std::vector<HWND> ThreadWindows(DWORD thread = GetCurrentThreadId()) {
  std::vector<HWND> windows;
  EnumThreadWindows(thread, CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

bool IsInputMethodClass(const std::string &name) { return name == "IME" || name == "MSCTFIME UI"; }

// Menus, dialogs and input-method windows also live on the thread; none of
// them is the plug-in's display.
bool IsHelperClass(const std::string &name) {
  return name.empty() || name[0] == '#' || IsInputMethodClass(name);
}

} // namespace

HWND ShownLoopWindow() {
  for (HWND window : ThreadWindows()) {
    const std::string name = ClassOf(window);
    if ((name == "#32770" || name == "#32768") && IsWindowVisible(window))
      return window;
  }
  return nullptr;
}

HWND PluginWindowOn(DWORD thread, HWND mainWindow, const char *className) {
  for (HWND window : ThreadWindows(thread)) {
    if (window == mainWindow)
      continue;
    std::string name = ClassOf(window);
    if (className ? name == className : !IsHelperClass(name))
      return window;
  }
  return nullptr;
}

std::vector<std::string> LeftWindows(HWND mainWindow) {
  std::vector<HWND> windows;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  std::vector<std::string> left;
  for (HWND window : windows) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    const std::string name = ClassOf(window);
    if (process != GetCurrentProcessId() || window == mainWindow || IsInputMethodClass(name) ||
        (name == "#32768" && !IsWindowVisible(window)))
      continue;
    // Without asking the window's thread, which may be waiting for this one.
    wchar_t caption[128] = L"";
    InternalGetWindowText(window, caption, int(std::size(caption)));
    left.push_back(name + " \"" + Utf8FromWide(caption) + "\"");
  }
  return left;
}

HWND FindPluginWindow(const Host &host, const char *className) {
  const DWORD thread = host.pluginThread ? host.pluginThread->id : GetCurrentThreadId();
  return PluginWindowOn(thread, host.mainWindow, className);
}

std::vector<HWND> FindThreadDialogs() {
  std::vector<HWND> dialogs;
  for (HWND window : ThreadWindows())
    if (ClassOf(window) == "#32770")
      dialogs.push_back(window);
  return dialogs;
}
