// A frame allocates nothing. The test program is linked with the C
// allocator wrapped (see CMakeLists.txt), so every malloc, calloc and realloc
// of the plug-in's code, and every operator new, passes through here.
#include "plugin_fixture.h"

#include <cstdlib>

namespace {
bool Counting = false;
int Allocations = 0;
} // namespace

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);

void *__wrap_malloc(size_t size) {
  Allocations += Counting;
  return __real_malloc(size);
}
void *__wrap_calloc(size_t count, size_t size) {
  Allocations += Counting;
  return __real_calloc(count, size);
}
void *__wrap_realloc(void *block, size_t size) {
  Allocations += Counting;
  return __real_realloc(block, size);
}
}

namespace {

class Allocation : public PluginRun {};

TEST_F(Allocation, CountingSeesMallocAndNew) {
  static int *volatile sink; // keeps the compiler from eliding the pair
  Counting = true;
  Allocations = 0;
  sink = new int(1);
  delete sink;
  const int byNew = Allocations;
  void *(*volatile allocate)(size_t) = std::malloc;
  std::free(allocate(16));
  Counting = false;
  EXPECT_EQ(byNew, 1) << "operator new is not counted";
  EXPECT_EQ(Allocations, 2) << "malloc is not counted";
}

TEST_F(Allocation, FramesOfBothModulesAllocateNothing) {
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    moduleIndex = index;
    ASSERT_EQ(Start(), 0);
    Fill(100);
    HostPlaying = 1;
    Counting = true;
    Allocations = 0;
    Frames(50);
    HostPlaying = 0;
    Frames(10);
    SendMessageA(VisWindow, WM_TIMER, 1001, 0);
    InvalidateRect(VisWindow, nullptr, FALSE);
    UpdateWindow(VisWindow);
    Counting = false;
    EXPECT_EQ(Allocations, 0);
    Stop();
  }
}

} // namespace
