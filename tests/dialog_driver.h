// A modal dialog worked as the user works it: the test thread sits in the
// dialog while a driver thread finds it by its caption and works its
// controls. The waits for the dialog to open and close, and the clicks, are
// bounded; a script's other messages to it are answered at once by the
// platform's controls.
#pragma once

#include "checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

// A dialog counts as open once it is shown, which is after WM_INITDIALOG.
inline HWND WaitForDialog(const char *caption) {
  HWND dialog = nullptr;
  const auto shown = [&] {
    dialog = FindWindowA("#32770", caption);
    return dialog && IsWindowVisible(dialog);
  };
  return WaitUntil(shown, WaitMs) ? dialog : nullptr;
}

// Calls `show` on this thread while `script` works the dialog from a driver
// thread; fails the test when the dialog does not open or does not close,
// each within WaitMs. A dialog left open is ended with a quit message to its
// thread, and one that opens too late for the driver by the reference host's
// guard, so a broken dialog procedure fails the test instead of hanging it.
// Returns whether the dialog opened and closed in time.
inline bool RunDialog(const char *caption, const std::function<void()> &show,
                      const std::function<void(HWND)> &script) {
  bool opened = false, closed = false;
  std::thread driver([&] {
    HWND dialog = WaitForDialog(caption);
    opened = dialog != nullptr;
    if (!dialog)
      return;
    const DWORD dialogThread = GetWindowThreadProcessId(dialog, nullptr);
    script(dialog);
    closed = WaitUntil([&] { return !IsWindow(dialog); }, WaitMs);
    if (!closed)
      PostThreadMessageA(dialogThread, WM_QUIT, 0, 0);
  });
  std::vector<std::string> late;
  CallGuarded(show, nullptr, 3 * WaitMs, &late);
  driver.join();
  DiscardQuitRequests();
  EXPECT_TRUE(opened) << caption << " did not open within " << WaitMs << " ms";
  EXPECT_TRUE(!opened || closed) << caption << " did not close within " << WaitMs << " ms";
  EXPECT_TRUE(late.empty()) << late.front() << " was still open";
  return opened && closed;
}

// A click as the user makes it, on the dialog's thread; bounded like every
// wait here. A greyed control takes no clicks from the user (and a click sent
// to one stalls the platform's dialog loop).
inline void Click(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  if (!IsWindowEnabled(control)) {
    ADD_FAILURE() << "click on greyed control " << id;
    return;
  }
  DWORD_PTR result;
  EXPECT_TRUE(SendMessageTimeoutA(control, BM_CLICK, 0, 0, SMTO_NORMAL, WaitMs, &result))
      << "click on " << id << " not answered";
}
