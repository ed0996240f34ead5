// A test program whose one case leaves a thread blocked at its exit, for the
// check of every test program's main (test_main.cpp): the run must fail and
// say so.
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

} // namespace
