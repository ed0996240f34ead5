// A program that ends the ways a test program can end badly, for the tests of
// the test launcher (launcher_crashes.cmake): crash_probe <way>. Every start
// prints one line first, so a test can count how often it was started. It
// plays a GoogleTest program: where one would, it writes GoogleTest's JSON
// report of its one case to the file that GTEST_OUTPUT names.
//   divide-by-zero      an unhandled integer division by zero on the main thread
//   stack-overflow      an unhandled stack overflow on the main thread
//   crash-once          a division by zero when its folder holds no marker
//                       file (it writes one first), else a clean end
//   passed-then-signal  GoogleTest's last lines and report of a passed run, then
//                       the death of its Linux process by SIGSEGV, as Wine
//                       itself dies
//   passed-then-exit    the same, then the Windows exit code 139, which bash
//                       cannot tell from a death by SIGSEGV
//   reported-then-0     the debugger's first line of a report of an unhandled
//                       exception, then the exit code 0, as Wine on a busy
//                       machine now and then ends a program that crashed
//   started-then-0      GoogleTest's first line of a run, then the exit code 0
//                       before any report
//   cut-report-then-0   the first half of a passed run's report, as a program
//                       that dies while writing it, then the exit code 0
//   failed-report-then-0 the report of a failed case, then the exit code 0
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile int Zero = 0, One = 1; // read at run time, so the division is made

int Recurse(int depth) {
  volatile char frame[4096];
  frame[0] = char(depth);
  // Always taken, but not known to be; no tail call, so every frame stays.
  return One ? Recurse(depth + 1) + frame[0] : 0;
}

void PrintPassed() {
  std::printf("[==========] 1 test from 1 test suite ran.\n[  PASSED  ] 1 test.\n");
  std::fflush(stdout);
}

enum class Report { Passed, Failed, Cut };

// The report of the one case Probe.Case, as GoogleTest writes it.
void WriteReport(Report kind) {
  const char *output = std::getenv("GTEST_OUTPUT");
  if (!output || std::strncmp(output, "json:", 5) != 0)
    return;
  const int failed = kind == Report::Failed;
  char report[1024];
  std::snprintf(report, sizeof report, R"({
  "tests": 1, "failures": %d, "disabled": 0, "errors": 0, "name": "AllTests",
  "testsuites": [{"name": "Probe", "tests": 1, "failures": %d, "testsuite": [
    {"name": "Case", "status": "RUN", "result": "COMPLETED"%s}]}]
}
)",
                failed, failed,
                failed ? R"(, "failures": [{"failure": "the probe's failure", "type": ""}])" : "");
  size_t length = std::strlen(report);
  if (kind == Report::Cut)
    length /= 2;
  if (FILE *file = std::fopen(output + 5, "w")) {
    std::fwrite(report, 1, length, file);
    std::fclose(file);
  }
}

// SIGSEGV as Wine dies of it: the Linux process itself, not an exception
// that Wine hands to the program. The i386 Linux system calls are open to
// any code in the process; signal(SIGSEGV, SIG_DFL) first, because Wine
// catches SIGSEGV.
[[noreturn]] void DieBySigsegv() {
  constexpr int GetPid = 20, Kill = 37, Signal = 48, Sigsegv = 11, Default = 0;
  int pid, result;
  asm volatile("int $0x80" : "=a"(pid) : "a"(GetPid));
  asm volatile("int $0x80" : "=a"(result) : "a"(Signal), "b"(Sigsegv), "c"(Default));
  asm volatile("int $0x80" : "=a"(result) : "a"(Kill), "b"(pid), "c"(Sigsegv));
  for (;;)
    Sleep(INFINITE);
}

} // namespace

int main(int argc, char **argv) {
  const char *way = argc > 1 ? argv[1] : "";
  std::printf("crash_probe: started (%s)\n", way);
  std::fflush(stdout);
  if (!std::strcmp(way, "divide-by-zero"))
    return One / Zero;
  if (!std::strcmp(way, "stack-overflow"))
    return Recurse(0);
  if (!std::strcmp(way, "crash-once")) {
    const char *marker = "crashed-once";
    if (GetFileAttributesA(marker) != INVALID_FILE_ATTRIBUTES)
      return 0;
    CloseHandle(CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    return One / Zero;
  }
  if (!std::strcmp(way, "passed-then-signal")) {
    PrintPassed();
    WriteReport(Report::Passed);
    DieBySigsegv();
  }
  if (!std::strcmp(way, "passed-then-exit")) {
    PrintPassed();
    WriteReport(Report::Passed);
    ExitProcess(139);
  }
  if (!std::strcmp(way, "reported-then-0")) {
    std::printf("Unhandled exception: divide by zero in 32-bit code (0x00401000).\n");
    return 0;
  }
  if (!std::strcmp(way, "started-then-0")) {
    std::printf("[==========] Running 1 test from 1 test suite.\n");
    return 0;
  }
  if (!std::strcmp(way, "cut-report-then-0")) {
    WriteReport(Report::Cut);
    return 0;
  }
  if (!std::strcmp(way, "failed-report-then-0")) {
    WriteReport(Report::Failed);
    return 0;
  }
  std::fprintf(stderr, "crash_probe: unknown way '%s'\n", way);
  return 2;
}
