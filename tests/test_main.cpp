// The main of every test program: GoogleTest's run, each failure followed by
// the lines of the TestTraces alive at that moment, and a check that no
// thread of the program outlives it. A thread left blocked at exit now and
// then kills a 32-bit Wine process in Wine's own exit path, after its case
// passed, so every thread a test starts is ended by that test.
#include "checks.h"

#include <tlhelp32.h>

#include <cstdio>

std::vector<std::string> &TestTrace::Lines() {
  static std::vector<std::string> lines;
  return lines;
}

namespace {

class TraceLines : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult &result) override {
    if (!result.failed())
      return;
    for (const std::string &line : TestTrace::Lines())
      std::printf("  while: %s\n", line.c_str());
    std::fflush(stdout);
  }
};

// The program's threads other than the calling one; -1 when they cannot be
// counted.
int OtherThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return -1;
  int count = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId() &&
        entry.th32ThreadID != GetCurrentThreadId())
      ++count;
  CloseHandle(snapshot);
  return count;
}

} // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new TraceLines);
  int result = RUN_ALL_TESTS();
  // A failure starts GoogleTest's watcher thread itself: a red run is red anyway.
  if (const int left = result == 0 ? OtherThreads() : 0) {
    if (left < 0)
      std::printf("test_main: the program's threads cannot be counted at its exit\n");
    else
      std::printf("test_main: %d thread(s) of the program still run at its exit\n", left);
    result = 1;
  }
  return result;
}
