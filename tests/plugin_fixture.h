// A running module inside the test process: a stand-in host window, the
// record filled in as the player does, Init in SetUp and Quit in TearDown,
// and read-back of the frame surface.
#pragma once

#include "qzvis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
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

// Pixels of a device context as 0xRRGGBB, row-major.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t at(int x, int y) const { return rgb[size_t(y) * width + x]; }
};

inline Pixels ReadPixels(HDC source, int width, int height) {
  Pixels p;
  p.width = width;
  p.height = height;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height; // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HDC dc = CreateCompatibleDC(source);
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, dib);
  BitBlt(dc, 0, 0, width, height, source, 0, 0, SRCCOPY);
  GdiFlush();
  const uint32_t *src = static_cast<const uint32_t *>(bits);
  p.rgb.assign(src, src + size_t(width) * height);
  for (uint32_t &v : p.rgb)
    v &= 0xFFFFFF;
  SelectObject(dc, old);
  DeleteObject(dib);
  DeleteDC(dc);
  return p;
}

inline uint32_t BackgroundRgb() {
  return (GetRValue(BackgroundColour) << 16) | (GetGValue(BackgroundColour) << 8) |
         GetBValue(BackgroundColour);
}

// The lit pixels of one row or column as ranges, e.g. "7-8 93-135",
// numbered from base.
inline std::string LitRanges(const Pixels &p, bool row, int fixed, int from, int to, int base = 0) {
  std::string out;
  int start = -1;
  for (int i = from; i <= to + 1; ++i) {
    const bool lit = i <= to && (row ? p.at(i, fixed) : p.at(fixed, i)) != BackgroundRgb();
    if (lit && start < 0)
      start = i;
    if (!lit && start >= 0) {
      out += (out.empty() ? "" : " ") + std::to_string(start - base) +
             (i - 1 > start ? "-" + std::to_string(i - 1 - base) : "");
      start = -1;
    }
  }
  return out;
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

  void Fill(uint8_t byte) { std::memset(module->waveformData, byte, sizeof module->waveformData); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i)
      module->Render(module);
  }

  testing_host::Pixels Frame() const {
    return testing_host::ReadPixels(FrameDC, 275, ActiveModule == 2 ? 17 : 46);
  }

  testing_host::Pixels WindowPixels() const {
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
