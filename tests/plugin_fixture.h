// A running module inside the test process: a stand-in host window, the
// record filled in as the player does, Init in SetUp and Quit in TearDown,
// and read-back of the frame surface.
#pragma once

#include "checks.h"
#include "qzvis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testing_host {

// What the stand-in host window answers to the playing query, how often it
// was asked, and the key messages posted to it.
inline LRESULT PlayingAnswer = 1;
inline int PlayingQueries = 0;
inline std::vector<MSG> HostKeys;

inline LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER && wParam == 0 && lParam == IPC_ISPLAYING) {
    ++PlayingQueries;
    return PlayingAnswer;
  }
  if (message == WM_KEYDOWN || message == WM_KEYUP)
    HostKeys.push_back(MSG{window, message, wParam, lParam, 0, {}});
  return DefWindowProcA(window, message, wParam, lParam);
}

inline HWND CreateHostWindow(const RECT &r) {
  static ATOM atom = [] {
    WNDCLASSA c = {};
    c.lpfnWndProc = HostProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "TestHostMain";
    return RegisterClassA(&c);
  }();
  (void)atom;
  return CreateWindowExA(0, "TestHostMain", "test host", WS_POPUP, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

inline void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message != WM_QUIT)
      DispatchMessageA(&msg);
}

// Where the settings of the test program's "library" live.
inline std::string IniPath() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  return s.substr(0, s.rfind('\\') + 1) + "plugin.ini";
}

inline Image ReadPixels(HDC source, int width, int height) {
  Image image;
  CaptureDC(source, 0, 0, width, height, image);
  return image;
}

inline uint32_t BackgroundRgb() {
  return (GetRValue(BackgroundColour) << 16) | (GetGValue(BackgroundColour) << 8) |
         GetBValue(BackgroundColour);
}

// Lit pixels of a line of a frame of this build, as in checks.h.
inline std::string LitRanges(const Image &p, bool row, int fixed, int from, int to, int base = 0) {
  return ::LitRanges(p, BackgroundRgb(), row, fixed, from, to, base);
}

// Init's failure message box: its text and owner.
struct InitBox {
  std::string text;
  HWND owner = nullptr;
};

// Runs `call`, which shows Init's failure box, and dismisses the box from a
// second thread; waits at most five seconds for it.
inline InitBox DismissInitBox(const std::function<void()> &call) {
  InitBox box;
  std::thread closer([&] {
    for (int i = 0; i < 500; ++i) {
      if (HWND shown = FindWindowA("#32770", "Shit !")) {
        char buffer[128] = {};
        GetDlgItemTextA(shown, 0xFFFF, buffer, sizeof buffer);
        box.text = buffer;
        box.owner = GetWindow(shown, GW_OWNER);
        PostMessageA(shown, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(10);
    }
  });
  call();
  closer.join();
  return box;
}

} // namespace testing_host

class PluginRun : public ::testing::Test {
protected:
  // Module index for the getter, host rectangle and stored settings to start with.
  int moduleIndex = 0;
  RECT hostRect = {200, 300, 475, 416};
  std::string settings; // written to plugin.ini before Init when not empty
  uint32_t userData = 0;

  HWND host = nullptr;
  winampVisModule *module = nullptr;

  // State that outlives a run within one load of the library starts afresh
  // for every test.
  void SetUp() override {
    testing_host::PlayingAnswer = 1;
    testing_host::PlayingQueries = 0;
    testing_host::HostKeys.clear();
    Mode = ModeAttached;
    DisplayFlags = ShowLevelBars | ShowSpectrum;
    DoubleSize = 0;
    HostMarkerSeen = 0;
    WindowX = WindowY = 0;
  }

  // Starts the module as the player does; returns Init's result.
  int32_t Start() {
    DeleteFileA(testing_host::IniPath().c_str());
    if (!settings.empty()) {
      HANDLE f = CreateFileA(testing_host::IniPath().c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
      DWORD written;
      WriteFile(f, settings.data(), DWORD(settings.size()), &written, nullptr);
      CloseHandle(f);
    }
    host = testing_host::CreateHostWindow(hostRect);
    module = GetModule(moduleIndex);
    module->hwndParent = host;
    module->hDllInstance = GetModuleHandleA(nullptr);
    module->userData = userData;
    return module->Init(module);
  }

  // Ends the run as the player does; a test may start another one after it.
  void Stop() {
    if (module) {
      module->Quit(module);
      module->userData = 0;
    }
    if (host)
      DestroyWindow(host);
    module = nullptr;
    host = nullptr;
    testing_host::PumpMessages();
    DeleteFileA(testing_host::IniPath().c_str());
  }

  void TearDown() override { Stop(); }

  // A floating window at a position left by an earlier run.
  int32_t StartFree(int32_t x, int32_t y) {
    Mode = 0;
    WindowX = x;
    WindowY = y;
    return Start();
  }

  void Fill(uint8_t byte) { std::memset(module->waveformData, byte, sizeof module->waveformData); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i)
      module->Render(module);
  }

  Image Frame() const {
    return testing_host::ReadPixels(FrameDC, 275, ActiveModule == 2 ? 17 : 46);
  }

  Image WindowPixels() const {
    HDC dc = GetDC(VisWindow);
    auto p = testing_host::ReadPixels(dc, WindowWidth, WindowHeight);
    ReleaseDC(VisWindow, dc);
    return p;
  }

  RECT VisRect() const {
    RECT r = {};
    GetWindowRect(VisWindow, &r);
    return r;
  }

  void MoveHost(const RECT &r) {
    hostRect = r;
    MoveWindow(host, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  }
};
