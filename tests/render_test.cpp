// What the two renderers paint into the frame surface, read back pixel by
// pixel: lit means the skin shows through, unlit means the background.
#include "plugin_fixture.h"
#include "render_internal.h"

#include <limits>

namespace {

using testing_host::LitRanges;

// Lit columns of a level-bar row, left bar and right bar.
std::string LeftBar(const Image &f, int row) {
  return LitRanges(f, true, row, LeftLevelLeft, LeftLevelRight - 1);
}
std::string RightBar(const Image &f, int row) {
  return LitRanges(f, true, row, RightLevelLeft, RightLevelRight - 1);
}
// Lit columns of a row across the whole display, both bars and the gap.
std::string WholeRow(const Image &f, int row) {
  return LitRanges(f, true, row, LeftLevelLeft, RightLevelRight - 1);
}
// Lit row offsets (0 = top of the bar area) of a spectrum column.
std::string BarRowsLit(const Image &f, int column) {
  return LitRanges(f, false, column, BarAreaTop, BarAreaBottom - 1, BarAreaTop);
}

// ---- The level bars, the same in both modules on each module's rows ------

// Record index 0 runs the Analyzer, 1 the VU-Meter.
class LevelBars : public PluginRun, public ::testing::WithParamInterface<int> {
protected:
  void SetUp() override {
    PluginRun::SetUp();
    moduleIndex = GetParam();
    ASSERT_EQ(Start(), 0);
  }
  int32_t Top() const { return GetParam() == 1 ? VUMeterLevelTop : LevelBarTop; }
  int32_t Bottom() const { return GetParam() == 1 ? VUMeterLevelBottom : LevelBarBottom; }

  // Every row of both level bars shows `left` and `right`.
  void ExpectBars(const Image &f, const std::string &left, const std::string &right) {
    for (int y = Top(); y < Bottom(); ++y) {
      EXPECT_EQ(LeftBar(f, y), left) << "row " << y;
      EXPECT_EQ(RightBar(f, y), right) << "row " << y;
    }
  }
};

INSTANTIATE_TEST_SUITE_P(BothModules, LevelBars, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(info.param == 1 ? "VUMeter" : "Analyzer");
                         });

TEST_P(LevelBars, BeforeTheFirstFrameNothingIsLit) {
  const auto f = Frame();
  ExpectBars(f, "", "");
  for (int y = Top(); y < Bottom(); ++y)
    EXPECT_EQ(WholeRow(f, y), "") << "row " << y;
  // The frame of the skin around the display is untouched.
  EXPECT_NE(PixelAt(f, 0, 0), testing_host::BackgroundRgb());
}

TEST_P(LevelBars, SilenceShowsMarkersNextToTheMiddle) {
  Fill(0);
  Frames(1);
  EXPECT_EQ(Renderers.PeakLevel, 2);
  ExpectBars(Frame(), "133-135", "139-141");
}

// Full scale: drawn levels 42, 85, 128; the right pass lowers the shared
// peak to 127 before it draws, so the right bar stops at column 266.
TEST_P(LevelBars, FullScaleBuildsUpOverThreeFrames) {
  Fill(128);
  const char *left[] = {"7-8 93-135", "7-8 50-135", "7-135", "7-135"};
  const char *right[] = {"139-181 265-266", "139-224 265-266", "139-266", "139-266"};
  for (int frame = 0; frame < 4; ++frame) {
    const TestTrace trace(testing::Message() << "frame " << frame + 1);
    Frames(1);
    ExpectBars(Frame(), left[frame], right[frame]);
  }
}

TEST_P(LevelBars, LevelsAreAveragedOverThreeFramesThroughOneSharedSlot) {
  Fill(64); // level 110 on both channels
  const int drawn[] = {36, 73, 110};
  for (int level : drawn) {
    Frames(1);
    EXPECT_EQ(Renderers.CurrentLevel, level);
  }
}

TEST_P(LevelBars, SwitchingThemOffFreezesTheirState) {
  Fill(128);
  Frames(3);
  const uint8_t peak = Renderers.PeakLevel;
  const auto history = Renderers.LevelHistory;
  DoubleClickSwitch(ShowLevelBars);
  Frames(4);
  const auto off = Frame();
  for (int y = Top(); y < Bottom(); ++y)
    EXPECT_EQ(WholeRow(off, y), "") << "row " << y;
  EXPECT_EQ(Renderers.PeakLevel, peak);
  EXPECT_EQ(Renderers.LevelHistory, history);

  DoubleClickSwitch(ShowLevelBars);
  Frames(1);
  ExpectBars(Frame(), "7-135", "139-266");
}

// The spectrum's switch leaves the level bars alone. The VU-Meter has none
// of its own: an Analyzer run before it switched the spectrum off, and the
// switches carry over to the next run.
TEST_P(LevelBars, TheSpectrumSwitchLeavesThemAlone) {
  if (GetParam() == 1) {
    Stop();
    moduleIndex = 0;
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(DoubleClickSwitch(ShowSpectrum));
    Stop();
    moduleIndex = 1;
    ASSERT_EQ(Start(), 0);
  } else {
    DoubleClickSwitch(ShowSpectrum);
  }
  Fill(128);
  Frames(3);
  ExpectBars(Frame(), "7-135", "139-266");
  EXPECT_EQ(Interaction.DisplayFlags, ShowLevelBars);
}

TEST_P(LevelBars, RenderReturnsZeroAndFramePhaseCycles) {
  const int phases[] = {1, 2, 3, 1, 2};
  for (int phase : phases) {
    EXPECT_EQ(module->Render(module), 0);
    EXPECT_EQ(Renderers.FramePhase, phase);
  }
}

// ---- The Analyzer's spectrum -------------------------------------------------

class AnalyzerRun : public PluginRun {
protected:
  void SetUp() override {
    PluginRun::SetUp();
    ASSERT_EQ(Start(), 0);
  }

  // One frame of the bar stage alone, fed with one magnitude at `index`: the
  // stage's input is the transform's buffer, which no signal fills with an
  // exact threshold or a NaN.
  void DrawMagnitude(int index, double magnitude) {
    const FrameLock lock(FrameLock::Wait);
    BeginFrame(lock);
    TransformBuffers.FftRe.fill(0);
    TransformBuffers.FftRe[index] = magnitude;
    DrawBars();
  }
};

TEST_F(AnalyzerRun, BeforeTheFirstFrameTheSpectrumIsDark) {
  const auto f = Frame();
  for (int y = BarAreaTop; y < BarAreaBottom; ++y)
    EXPECT_EQ(LitRanges(f, true, y, WideBarLeft, NarrowBarsRight - 1), "") << "row " << y;
}

TEST_F(AnalyzerRun, ConstantByte64) {
  // Init keeps the wide bar's marker; at rest on the bottom row, as an
  // earlier run leaves it, it sits on the top row of a full bar in frame 3.
  RestTheSpectrum();
  Stop();
  ASSERT_EQ(Start(), 0);
  Fill(64);
  ASSERT_TRUE(HostPlays(true));
  Frames(3);
  const auto f = Frame();
  EXPECT_EQ(LeftBar(f, LevelBarTop), "25-135"); // level DbTable[64] = 110
  for (int x = WideBarLeft; x < WideBarRight; ++x)
    EXPECT_EQ(BarRowsLit(f, x), "0-24") << "wide bar column " << x;
}

// The bar step of a magnitude, fed straight into the bar stage.
TEST_F(AnalyzerRun, NarrowBarHeightFollowsTheThresholds) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double magnitude;
    const char *lit; // row offsets of bar 5 after one frame
  } cases[] = {{0, "24"},       {199.9, "24"},   {200, "13-24"},    {227.9, "13-24"},
               {228, "12-24"},  {600, "10-24"},  {27161.9, "2-24"}, {27162, "1-24"},
               {34999, "1-24"}, {35000, "0-24"}, {1e7, "0-24"},     {-5, "24"},
               {NaN, "0-24"}};
  for (const Case &c : cases) {
    const TestTrace trace(c.magnitude);
    RestTheSpectrum(); // the marker at rest, so that it jumps to the bar's top
    DrawMagnitude(5, c.magnitude);
    const auto f = Frame();
    for (int x = NarrowBarLeft(5); x < NarrowBarLeft(5) + NarrowBarWidth; ++x)
      EXPECT_EQ(BarRowsLit(f, x), c.lit) << "column " << x;
    EXPECT_EQ(BarRowsLit(f, NarrowBarLeft(4)), "24") << "the neighbour stays at rest";
  }
}

// The wide bar shows bin 0: the sum of both channels under a triangular
// window over samples 1 to 512 (0 at both ends, 1/2 in the middle), in units
// of 40. Bytes 254 and 2 are the samples +2 and -2; 128 is full scale.
TEST_F(AnalyzerRun, SpectrumIsTheWindowedMonoSum) {
  struct Case {
    const char *what;
    uint8_t left, right; // every sample of each channel
    int index;           // then this sample of both channels is full scale, if not -1
    const char *lit;     // rows of the wide bar
  } cases[] = {
      {"both channels at 2", 254, 254, -1, "12-24"}, // bin 0 = 2 * 2 * 128 = 512
      {"left alone", 254, 0, -1, "19-24"},           // 256
      {"channels cancel", 254, 2, -1, "24"},         // 0
      {"middle sample", 0, 0, 256, "22-24"},         // 2 * 128 * 1/2 = 128
      {"quarter sample", 0, 0, 128, "23-24"},        // 64
      {"first sample", 0, 0, 0, "24"},               // window 0
      {"sample 512", 0, 0, 512, "24"},               // window 0
      {"sample 513", 0, 0, 513, "24"},               // not read
  };
  ASSERT_TRUE(HostPlays(true));
  for (const Case &c : cases) {
    const TestTrace trace(c.what);
    RestTheSpectrum();
    std::memset(module->waveformData[0], c.left, 576);
    std::memset(module->waveformData[1], c.right, 576);
    if (c.index >= 0)
      module->waveformData[0][c.index] = module->waveformData[1][c.index] = 128;
    Frames(1);
    EXPECT_EQ(BarRowsLit(Frame(), WideBarLeft + 1), c.lit);
  }
}

TEST_F(AnalyzerRun, MarkerAtASteadyTopAlternates) {
  const char *expected[] = {"10-24", "11-24", "10-24", "11-24"};
  for (const char *lit : expected) {
    DrawMagnitude(40, 600); // T = 10
    EXPECT_EQ(BarRowsLit(Frame(), NarrowBarLeft(40)), lit);
  }
}

TEST_F(AnalyzerRun, MarkerFallsOneRowPerFrameAboveTheBar) {
  DrawMagnitude(9, 35000);
  for (int frame = 1; frame <= 3; ++frame) {
    DrawMagnitude(9, 200); // T = 13
    EXPECT_EQ(BarRowsLit(Frame(), NarrowBarLeft(9)), std::to_string(frame) + " 13-24");
  }
}

TEST_F(AnalyzerRun, WideBarIsLinearInUnitsOf40) {
  struct Case {
    double magnitude;
    const char *lit;
  } cases[] = {{0, "24"}, {979, "1-24"}, {999, "0-24"}, {10000, "0-24"}, {520, "12-24"}};
  for (const Case &c : cases) {
    const TestTrace trace(c.magnitude);
    RestTheSpectrum();
    DrawMagnitude(1, c.magnitude);
    EXPECT_EQ(BarRowsLit(Frame(), WideBarLeft + 1), c.lit);
  }
}

TEST_F(AnalyzerRun, NotPlayingEverythingFallsToRest) {
  Fill(64);
  ASSERT_TRUE(HostPlays(true));
  Frames(2);
  ASSERT_TRUE(HostPlays(false));
  Frames(25);
  const auto f = Frame();
  for (int k = 0; k <= NarrowBarCount; ++k)
    EXPECT_EQ(BarRowsLit(f, NarrowBarLeft(k)), k == 0 ? "" : "24") << "bar " << k;
  EXPECT_EQ(Renderers.WideBarPeak, 24);
  EXPECT_EQ(BarRowsLit(f, WideBarLeft), "24"); // the wide bar's marker on the bottom row
  EXPECT_EQ(LeftBar(f, LevelBarTop), "25-135") << "levels are still measured";
}

TEST_F(AnalyzerRun, SwitchingTheSpectrumOffFreezesItsState) {
  RestTheSpectrum();
  Fill(64);
  ASSERT_TRUE(HostPlays(true));
  Frames(3);
  DoubleClickSwitch(ShowSpectrum);
  const auto peaks = Renderers.BarPeaks;
  const int32_t widePeak = Renderers.WideBarPeak;
  const auto re = TransformBuffers.FftRe, im = TransformBuffers.FftIm;
  // The signal negated: the same levels, but a transform of it would leave
  // other values in its buffers.
  Fill(192);
  Frames(5);
  const auto off = Frame();
  for (int x = WideBarLeft; x < NarrowBarsRight; ++x)
    ASSERT_EQ(BarRowsLit(off, x), "") << "column " << x;
  EXPECT_EQ(Renderers.BarPeaks, peaks);
  EXPECT_EQ(Renderers.WideBarPeak, widePeak);
  EXPECT_TRUE(TransformBuffers.FftRe == re && TransformBuffers.FftIm == im) << "the transform ran";
  EXPECT_EQ(LeftBar(off, LevelBarTop), "25-135");

  // Resumes from the frozen marker: it falls one row into the full bar.
  DoubleClickSwitch(ShowSpectrum);
  Frames(1);
  EXPECT_EQ(Renderers.WideBarPeak, widePeak + 1);
  EXPECT_EQ(BarRowsLit(Frame(), WideBarLeft + 1), "1-24");
}

} // namespace
