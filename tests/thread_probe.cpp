// A test program for the checks of every test program's main (test_main.cpp):
// its case leaves a thread blocked at its exit, and the run must fail and
// say so; its disabled case hangs, and the watchdog must end it and say
// where.
#include "checks.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

HANDLE Never = CreateEventA(nullptr, TRUE, FALSE, nullptr);

DWORD WINAPI WaitForever(void *) { return WaitForSingleObject(Never, INFINITE); }

TEST(LeftThread, StaysBlockedAtExit) {
  HANDLE thread = CreateThread(nullptr, 0, WaitForever, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  CloseHandle(thread);
}

TEST(Hang, DISABLED_WaitsForever) {
  const TestTrace trace("the probe's wait");
  WaitForSingleObject(Never, INFINITE);
}

} // namespace
