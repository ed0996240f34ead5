// What the user sees, read back in tests: which pixels of a line differ
// from the background (as ranges such as "7-8 93-135"), window rectangles,
// dialog units and the bytes of a file.
#pragma once

#include "refhost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// Where in a table of cases a failure happened: each TestTrace alive adds a
// line to every failure's report (test_main.cpp prints them, and so does its
// watchdog for a case that hangs). The lines are one list for the program,
// under one lock: a second thread, such as a dialog's driver, makes its
// traces while the main thread's stay as they are. It stands in for
// GoogleTest's SCOPED_TRACE, whose first use starts a watcher thread on
// Windows that is still blocked when the program exits; a 32-bit Wine
// process that exits so now and then dies in Wine's own exit path. Test
// programs leave no thread behind them.
class TestTrace {
public:
  template <typename T> explicit TestTrace(const T &what) {
    Push((testing::Message() << what).GetString());
  }
  ~TestTrace() { Pop(); }
  TestTrace(const TestTrace &) = delete;
  TestTrace &operator=(const TestTrace &) = delete;
  static std::vector<std::string> Lines(); // the lines alive, oldest first

private:
  static void Push(std::string line); // test_main.cpp, as Pop and Lines
  static void Pop();
};

// Runs a step and ends the test when the step failed fatally, as
// ASSERT_NO_FATAL_FAILURE does without GoogleTest's per-thread reporter,
// which starts the same watcher thread.
#define RETURN_IF_FATAL(step)                                                                      \
  do {                                                                                             \
    step;                                                                                          \
    if (::testing::Test::HasFatalFailure())                                                        \
      return;                                                                                      \
  } while (0)

// Lit pixels of row `fixed` (row true) or column `fixed` (row false) from
// `from` to `to`, numbered from `base`.
inline std::string LitRanges(const Image &image, uint32_t background, bool row, int fixed, int from,
                             int to, int base = 0) {
  std::string out;
  int start = -1;
  for (int i = from; i <= to + 1; ++i) {
    const bool lit =
        i <= to && (row ? PixelAt(image, i, fixed) : PixelAt(image, fixed, i)) != background;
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

// Lit columns of row y.
inline std::string LitColumns(const Image &image, uint32_t background, int y, int from, int to) {
  return LitRanges(image, background, true, y, from, to);
}

// How long a test waits for a window, a dialog, a menu, a message box or the
// screen before it fails: far beyond what any of them takes, far below CTest's
// timeout of a test.
constexpr int WaitMs = 5000;

// Polls `done` until it holds or `ms` have passed, running `between` after
// each miss (by default a millisecond's sleep). Returns whether it held: a
// wait that can hang is bounded, and its caller fails with its own message.
inline bool WaitUntil(const std::function<bool()> &done, int ms,
                      const std::function<void()> &between = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    if (between)
      between();
    else
      Sleep(1);
  }
  return true;
}

// A knob of a long run from the environment: the variable's number when it
// holds a positive one, else `fallback`.
inline int EnvNumber(const char *name, int fallback) {
  const char *text = std::getenv(name);
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// Every path in the tests is UTF-8, as in the reference host, and reaches the
// platform through its wide calls (WideFromUtf8): the build folder, and so
// every test's folder, may have any name under any code page.

// The folder of the running test program. The test launcher starts every
// program from a folder of its own, so what a test writes here is its own.
inline std::string TestDir() {
  const std::string program = ProgramPath();
  return program.substr(0, program.rfind('\\'));
}

// A rectangle by its corner and size.
inline RECT Rect(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

// Where a window is on the screen; empty when there is no such window.
inline RECT WindowRect(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return r;
}

// The work area of the monitor that the tests' desktop shows.
inline RECT WorkArea() {
  RECT work = {};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// "" when both pictures are the same, else how many pixels differ and where
// the first is.
inline std::string Differences(const Image &seen, const Image &expected) {
  if (seen.width != expected.width || seen.height != expected.height)
    return "sizes differ";
  int count = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < seen.height; ++y)
    for (int x = 0; x < seen.width; ++x)
      if (PixelAt(seen, x, y) != PixelAt(expected, x, y) && count++ == 0)
        firstX = x, firstY = y;
  if (!count)
    return "";
  char text[96];
  std::snprintf(text, sizeof text, "%d pixels differ, the first at %d,%d: %06x, expected %06x",
                count, firstX, firstY, PixelAt(seen, firstX, firstY),
                PixelAt(expected, firstX, firstY));
  return text;
}

inline void ExpectRect(const RECT &actual, const RECT &expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

// A rectangle of a dialog template in pixels; the platform converts position
// and size each on its own.
inline RECT DialogUnits(HWND dialog, int x, int y, int cx, int cy) {
  RECT position = {x, y, 0, 0}, size = {0, 0, cx, cy};
  EXPECT_TRUE(MapDialogRect(dialog, &position));
  EXPECT_TRUE(MapDialogRect(dialog, &size));
  return {position.left, position.top, position.left + size.right, position.top + size.bottom};
}

// The modules by their getter index, as the player lists them; each names
// its section of plugin.ini.
constexpr const char *ModuleNames[] = {"Analyzer", "VU-Meter"};

// A module's section of plugin.ini as the plug-in writes it: the module's
// name, its Mode and its place.
inline std::string SettingsSection(const std::string &module, int mode, int x, int y) {
  return "[QZVis 1.1 " + module + "]\r\nMode=" + std::to_string(mode) +
         "\r\nX=" + std::to_string(x) + "\r\nY=" + std::to_string(y) + "\r\n";
}

// The whole file, or "" when there is none.
inline std::string FileBytes(const std::string &path) {
  std::ifstream in(WideFromUtf8(path).c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file of any name, in wide characters: written whole, or read whole, or
// "(none)" when it cannot be opened.
inline bool WriteFileBytes(const std::wstring &path, const std::string &bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  const bool ok = f != INVALID_HANDLE_VALUE &&
                  WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(f);
  return ok;
}

inline std::string ReadFileBytes(const std::wstring &path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE)
    return "(none)";
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got)
    bytes.append(buffer, got);
  CloseHandle(f);
  return bytes;
}

inline bool WriteFileBytes(const std::string &path, const std::string &bytes) {
  return WriteFileBytes(WideFromUtf8(path), bytes);
}

inline bool FileExists(const std::string &path) {
  return GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void RemoveFile(const std::string &path) { DeleteFileW(WideFromUtf8(path).c_str()); }

#ifdef VIS_DIST_DIR
// Copies a build's DLL into `dir`, a folder of the test's own, so that its
// settings file is the test's and not the user's: `settings` when given, else
// none. Returns the copy's path.
inline std::string StageDllIn(const std::string &dir, char variant,
                              const std::string &settings = "") {
  CreateDirectoryW(WideFromUtf8(dir).c_str(), nullptr);
  const std::string dll = dir + "/vis_qz.dll";
  const std::string source = std::string(VIS_DIST_DIR) + "/" + variant + "/vis_qz.dll";
  EXPECT_TRUE(CopyFileW(WideFromUtf8(source).c_str(), WideFromUtf8(dll).c_str(), FALSE)) << source;
  const std::string ini = dir + "/plugin.ini";
  RemoveFile(ini);
  if (!settings.empty()) {
    EXPECT_TRUE(WriteFileBytes(ini, settings)) << ini;
  }
  return dll;
}
#endif
