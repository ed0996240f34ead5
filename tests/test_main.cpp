// The main of every test program: GoogleTest's run, each failure followed by
// the lines of the TestTraces alive at that moment, a watchdog that ends a
// case that hangs before CTest's timeout would end it without a word, and a
// check that no thread of the program outlives it. A thread left blocked at
// exit now and then kills a 32-bit Wine process in Wine's own exit path,
// after its case passed, so every thread a test starts is ended by that test.
#include "checks.h"

#include <tlhelp32.h>

#include <cstdio>
#include <mutex>

namespace {

std::mutex TraceLock; // guards TraceLines, which any thread's TestTrace changes
std::vector<std::string> TraceLines;

} // namespace

void TestTrace::Push(std::string line) {
  const std::lock_guard<std::mutex> lock(TraceLock);
  TraceLines.push_back(std::move(line));
}

void TestTrace::Pop() {
  const std::lock_guard<std::mutex> lock(TraceLock);
  TraceLines.pop_back();
}

std::vector<std::string> TestTrace::Lines() {
  const std::lock_guard<std::mutex> lock(TraceLock);
  return TraceLines;
}

namespace {

void PrintTraceLines() {
  for (const std::string &line : TestTrace::Lines())
    std::printf("  while: %s\n", line.c_str());
  std::fflush(stdout);
}

class TraceLinesOfFailures : public testing::EmptyTestEventListener {
  void OnTestPartResult(const testing::TestPartResult &result) override {
    if (result.failed())
      PrintTraceLines();
  }
};

// A case that waits where no bound of its own can fire, inside a call to the
// platform, is ended at nine tenths of VIS_CASE_TIMEOUT_S, the case's CTest
// timeout (tests/CMakeLists.txt), with the case's name and trace lines: CTest
// would kill it without a word. Without that variable nothing is watched.
// Each CTest case is one run of its program, so the whole run is watched.
class Watchdog {
public:
  Watchdog() {
    const char *timeout = std::getenv("VIS_CASE_TIMEOUT_S");
    limitMs_ = timeout ? DWORD(std::atoi(timeout)) * 900 : 0;
    if (limitMs_ == 0)
      return;
    done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
  }
  // Ended before the program counts its threads.
  ~Watchdog() {
    if (!thread_)
      return;
    SetEvent(done_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(done_);
  }
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;

private:
  static DWORD WINAPI Watch(void *self) {
    const auto &watchdog = *static_cast<const Watchdog *>(self);
    if (WaitForSingleObject(watchdog.done_, watchdog.limitMs_) != WAIT_TIMEOUT)
      return 0;
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::printf("test_main: %s%s%s still runs after %lu s, nine tenths of its timeout; ended\n",
                test ? test->test_suite_name() : "the program", test ? "." : "",
                test ? test->name() : "", watchdog.limitMs_ / 1000);
    PrintTraceLines();
    // Not ExitProcess: the hung thread may hold the loader's lock.
    TerminateProcess(GetCurrentProcess(), 1);
    return 0;
  }
  DWORD limitMs_ = 0;
  HANDLE done_ = nullptr, thread_ = nullptr;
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
  // The report that the test launcher asks for is this process's alone: a
  // program that a case starts (a worker of this one) must not write its own
  // over it, nor leave one where this process died.
  SetEnvironmentVariableA("GTEST_OUTPUT", nullptr);
  testing::UnitTest::GetInstance()->listeners().Append(new TraceLinesOfFailures);
  int result;
  {
    const Watchdog watchdog;
    result = RUN_ALL_TESTS();
  }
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
