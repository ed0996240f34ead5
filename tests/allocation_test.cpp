// A frame allocates nothing. The test program is linked with the C
// allocator wrapped (see CMakeLists.txt), so every malloc, calloc and realloc
// of the plug-in's code, and every operator new, passes through here.
#include "plugin_fixture.h"
#include "render_internal.h"
#include "resource.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {
// Frames may be drawn on another thread while this one waits.
std::atomic<bool> Counting{false};
std::atomic<int> Allocations{0};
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

class Allocation : public PluginRun {
protected:
  // Module `index` running, fed a steady signal while the host plays.
  void StartPlaying(int index) {
    moduleIndex = index;
    ASSERT_EQ(Start(), 0);
    Fill(100);
    ASSERT_TRUE(HostPlays(true));
  }
};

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
    const TestTrace trace(index);
    RETURN_IF_FATAL(StartPlaying(index));
    Counting = true;
    Allocations = 0;
    Frames(50);
    const bool asked = HostPlays(false);
    Frames(10);
    Tick();
    InvalidateRect(ModuleLife.VisWindow, nullptr, FALSE);
    UpdateWindow(ModuleLife.VisWindow);
    Counting = false;
    EXPECT_TRUE(asked) << "the timer did not ask the player";
    EXPECT_EQ(Allocations.load(), 0);
    Stop();
  }
}

// A host's decoder thread draws the frames: the try-lock, a docked window
// that follows its host with a move queued to the window's thread, and the
// stretch to double size. This thread, the window's, waits meanwhile without
// dispatching, as a host waits for its decoder.
TEST_F(Allocation, FramesFromAnotherThreadAllocateNothing) {
  const RECT places[] = {{200, 300, 475, 416}, {250, 320, 525, 436}, {260, 320, 810, 436}};
  for (int index : {0, 1}) {
    const TestTrace trace(index);
    RETURN_IF_FATAL(StartPlaying(index));
    HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE drawn = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stop{false};
    // Render calls that drew their frame rather than skipping it: each steps
    // the frame phase on by one.
    std::atomic<int> framesDrawn{0};
    std::thread decoder([&] {
      SetEvent(drawn); // running: from here on it only draws
      while (WaitForSingleObject(go, 5000) == WAIT_OBJECT_0 && !stop) {
        const int32_t phase = Renderers.FramePhase;
        module->Render(module);
        framesDrawn += Renderers.FramePhase == phase % 3 + 1;
        SetEvent(drawn);
      }
    });
    bool inTime = WaitForSingleObject(drawn, 5000) == WAIT_OBJECT_0;
    Counting = true;
    Allocations = 0;
    int frames = 0;
    for (const RECT &place : places) {
      MoveHost(place);
      for (int i = 0; i < 20 && inTime; ++i, ++frames) {
        SetEvent(go);
        inTime = WaitForSingleObject(drawn, 5000) == WAIT_OBJECT_0;
      }
    }
    Counting = false;
    stop = true;
    SetEvent(go);
    decoder.join();
    CloseHandle(go);
    CloseHandle(drawn);
    EXPECT_TRUE(inTime) << "a frame did not finish";
    EXPECT_EQ(frames, 60);
    EXPECT_EQ(framesDrawn.load(), 60) << "Render calls that drew their frame";
    EXPECT_EQ(Allocations.load(), 0);
    EXPECT_EQ(Placement.DoubleSize, 1);
    // The queued moves reach the window once its thread dispatches; moving
    // the visible host may already have let an earlier one through.
    const RECT last = {260, 436, 260 + 2 * SkinWidth, 436 + Placement.WindowHeight};
    EXPECT_TRUE(PumpUntil(
        player,
        [&] {
          const RECT r = VisRect();
          return EqualRect(&r, &last) != FALSE;
        },
        WaitMs))
        << "the window did not follow its host";
    ExpectRect(VisRect(), last);
    Stop();
  }
}

} // namespace
