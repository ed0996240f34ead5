// Fuzz of the frame path, one program per skin build (fuzz_tests_A, _B, _C):
// random waveforms through both modules, with the display switches, the
// playing state, the host window's place and width (normal and double size),
// the stored Mode, timer ticks, paints, double-clicks and drags all changing
// at random, and now and then the host window destroyed under a running
// module. After every frame:
// - the frame surface equals the lit skin outside the display's unlit areas,
//   and inside them shows each pixel either lit or in the background colour;
// - a switched-off display is all background; a spectrum marker's row is lit
//   and the rows above it are not; the right level bar is exactly what
//   PeakLevel and CurrentLevel say, the left one has a level bar's shape;
// - the render state and the window's size stay in their ranges;
// - the window's real size is the size the plug-in draws, but where the
//   plug-in leaves the window as it was: beside a host widened by its right
//   edge alone, a floating window (which only a drag step or Configure
//   resizes), and a double size left set by an earlier run of the same load;
// - no fault was raised (Wine swallows those inside window procedures).
//
// VIS_FUZZ_FRAMES sets the number of frames (default 15,000 per build, about ten
// seconds), VIS_FUZZ_SEED the seed (default 1). A failure prints both; with
// them the run replays exactly, for example by hand at a million frames:
//   VIS_FUZZ_FRAMES=1000000 wine build/tests/fuzz_tests_A/fuzz_tests_A.exe
#include "frame_internal.h"
#include "plugin_fixture.h"
#include "process_watch.h"
#include "render_internal.h"
#include "resource.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

namespace {

struct Area {
  int left, top, right, bottom; // right and bottom exclusive
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The unlit areas of each module: what Init fills with the background and
// the only pixels the renderers may paint.
std::vector<Area> UnlitAreas(bool vuMeter) {
  if (vuMeter)
    return {{LeftLevelLeft, VUMeterLevelTop, LeftLevelRight, VUMeterLevelBottom},
            {RightLevelLeft, VUMeterLevelTop, RightLevelRight, VUMeterLevelBottom}};
  return {{NarrowBarsLeft, BarAreaTop, NarrowBarsRight, BarAreaBottom},
          {WideBarLeft, BarAreaTop, WideBarRight, BarAreaBottom},
          {LeftLevelLeft, LevelBarTop, LeftLevelRight, LevelBarBottom},
          {RightLevelLeft, LevelBarTop, RightLevelRight, LevelBarBottom}};
}

class FrameFuzz : public PluginRun {
protected:
  std::mt19937 rng;
  FaultWatch faults;
  Image skin, frame;
  uint32_t background = testing_host::BackgroundRgb();
  int height = AnalyzerHeight;
  bool vuMeter = false;
  bool anyDrawn = false;    // a frame was drawn since Init: FramePhase has left Init's 0
  bool levelPassed = false; // a level pass ran since Init: PeakLevel has left Init's 1
  bool dragged = false;     // the input since the last frame held a drag step
  int waveKind = 0;
  uint8_t waveByte = 0;

  int Random(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
  bool Chance(int oneIn) { return Random(1, oneIn) == 1; }

  uint32_t Skin(int x, int y) const { return PixelAt(skin, x, y); }
  uint32_t Pixel(int x, int y) const { return PixelAt(frame, x, y); }

  RECT RandomHostRect() {
    static const int widths[] = {275, 399, 400, 401, 402, 550, 0};
    int width = widths[Random(0, 6)];
    if (Chance(2))
      width = Random(0, 1200);
    const int left = Random(-400, 1400), top = Random(-300, 1100);
    return {left, top, left + width, top + Random(0, 400)};
  }

  // A new waveform of the current kind; the kind changes now and then.
  void FillWaveform() {
    if (Chance(8)) {
      waveKind = Random(0, 7);
      waveByte = uint8_t(Random(0, 255));
    }
    auto &wave = module->waveformData;
    const double amplitude = Random(0, 127), bins = Random(0, 2560) / 10.0;
    for (int c = 0; c < 2; ++c)
      for (int n = 0; n < 576; ++n) {
        uint8_t &b = wave[c][n];
        switch (waveKind) {
        case 0: // noise over the whole range
          b = uint8_t(Random(0, 255));
          break;
        case 1:
          b = waveByte;
          break;
        case 2: // silence with a few spikes
          b = Chance(50) ? uint8_t(Random(0, 255)) : 0;
          break;
        case 3: { // the extremes of the range
          static const uint8_t extremes[] = {0x80, 0x7F, 0x81, 0xFF, 0x00, 0x01};
          b = extremes[Random(0, 5)];
          break;
        }
        case 4: // quiet noise around zero
          b = uint8_t(Random(-3, 3));
          break;
        case 5: // a tone
          b = uint8_t(
              int8_t(std::lround(amplitude * std::sin(2 * 3.14159265358979 * bins * n / 512))));
          break;
        case 6: // one channel loud, the other constant
          b = c ? waveByte : uint8_t(Random(0, 255));
          break;
        default: // a tone on noise
          b = uint8_t(int8_t(std::lround(amplitude / 2 * std::sin(bins * n / 40.0))) +
                      Random(-60, 60));
        }
      }
  }

  // What a user and the window's own timer do between frames.
  void RandomWindowInput() {
    HWND window = ModuleLife.VisWindow;
    if (!window)
      return;
    const int w = Placement.WindowWidth + 20, h = Placement.WindowHeight + 20;
    if (Chance(30))
      SendMouse(window, WM_LBUTTONDBLCLK, Random(0, w), Random(0, h), MK_LBUTTON);
    if (Chance(60)) {
      dragged = true;
      SendMouse(window, WM_LBUTTONDOWN, Random(0, w), Random(0, h), MK_LBUTTON);
      SendMouse(window, WM_MOUSEMOVE, Random(0, w), Random(0, h), MK_LBUTTON);
      if (!Chance(4))
        SendMouse(window, WM_LBUTTONUP, Random(0, w), Random(0, h), 0);
    }
    if (Chance(8))
      SendMessageA(window, WM_TIMER, IDT_FRAMES, 0);
    if (Chance(40)) {
      InvalidateRect(window, nullptr, FALSE);
      UpdateWindow(window);
    }
  }

  // The first fault of the frame just drawn, or "" when there is none.
  // `before` is the window's rectangle before the frame and its input.
  std::string Check(bool drawn, uint8_t flags, bool playing, const RECT &before) {
    std::ostringstream fault;
    CaptureDC(FrameCycle.FrameDC, 0, 0, SkinWidth, height, frame);

    const std::vector<Area> areas = UnlitAreas(vuMeter);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < SkinWidth; ++x) {
        bool unlit = false;
        for (const Area &a : areas)
          unlit = unlit || a.Contains(x, y);
        const uint32_t p = Pixel(x, y);
        if (p != Skin(x, y) && !(unlit && p == background)) {
          fault << "pixel " << x << "," << y << " is " << std::hex << p << ", the skin's is "
                << Skin(x, y) << (unlit ? " (an unlit area)" : " (outside the unlit areas)");
          return fault.str();
        }
      }

    if (Renderers.FramePhase < (anyDrawn ? 1 : 0) || Renderers.FramePhase > 3)
      return "FramePhase " + std::to_string(Renderers.FramePhase);
    if (Renderers.PeakLevel > 128 || Renderers.PeakLevel < (levelPassed ? 2 : 1))
      return "PeakLevel " + std::to_string(Renderers.PeakLevel);
    if (Renderers.CurrentLevel > 128)
      return "CurrentLevel " + std::to_string(Renderers.CurrentLevel);
    if (Renderers.LevelHistory[0] != 0)
      return "LevelHistory[0] written";
    for (int slot = 1; slot <= 3; ++slot)
      if (Renderers.LevelHistory[slot] < 0 || Renderers.LevelHistory[slot] > 128)
        return "LevelHistory[" + std::to_string(slot) + "] " +
               std::to_string(Renderers.LevelHistory[slot]);
    for (int k = 0; k <= NarrowBarCount; ++k)
      if (Renderers.BarPeaks[k] < 0 || Renderers.BarPeaks[k] >= BarRows)
        return "BarPeaks[" + std::to_string(k) + "] " + std::to_string(Renderers.BarPeaks[k]);
    if (Renderers.WideBarPeak < 0 || Renderers.WideBarPeak >= BarRows)
      return "WideBarPeak " + std::to_string(Renderers.WideBarPeak);
    if (Placement.DoubleSize > 1)
      return "DoubleSize " + std::to_string(Placement.DoubleSize);
    const int skinHeight = vuMeter ? VUMeterHeight : AnalyzerHeight,
              scale = Placement.DoubleSize ? 2 : 1;
    if (Placement.WindowWidth != SkinWidth * scale || Placement.WindowHeight != skinHeight * scale)
      return "window size " + std::to_string(Placement.WindowWidth) + " x " +
             std::to_string(Placement.WindowHeight) + " with DoubleSize " +
             std::to_string(Placement.DoubleSize);
    if (ModuleLife.VisWindow) {
      RECT r;
      GetWindowRect(ModuleLife.VisWindow, &r);
      if (r.left != Placement.WindowX || r.top != Placement.WindowY)
        return "window at " + std::to_string(r.left) + "," + std::to_string(r.top) +
               ", WindowX/Y say " + std::to_string(Placement.WindowX) + "," +
               std::to_string(Placement.WindowY);
      if (std::string f = CheckRealSize(r, before); !f.empty())
        return f;
    }
    return drawn ? CheckDisplays(flags, playing) : "";
  }

  // The window's real size is the one drawn, or the plug-in left it as it
  // was, at one of the module's two sizes: a drag step, which may come before
  // the frame that changes the drawn size, moves the window at its size then.
  std::string CheckRealSize(const RECT &r, const RECT &before) const {
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width == Placement.WindowWidth && height == Placement.WindowHeight)
      return "";
    const int skinHeight = vuMeter ? VUMeterHeight : AnalyzerHeight;
    const bool aSize = (width == SkinWidth && height == skinHeight) ||
                       (width == 2 * SkinWidth && height == 2 * skinHeight);
    const bool sizeKept =
        width == before.right - before.left && height == before.bottom - before.top;
    if (aSize && (sizeKept || dragged))
      return "";
    return "window of " + std::to_string(width) + " x " + std::to_string(height) + " at " +
           std::to_string(r.left) + "," + std::to_string(r.top) + ", drawn at " +
           std::to_string(Placement.WindowWidth) + " x " + std::to_string(Placement.WindowHeight) +
           ", was " + std::to_string(before.right - before.left) + " x " +
           std::to_string(before.bottom - before.top) + " at " + std::to_string(before.left) + "," +
           std::to_string(before.top);
  }

  // The displays as the last frame's switches and state say.
  std::string CheckDisplays(uint8_t flags, bool playing) {
    const int levelTop = vuMeter ? VUMeterLevelTop : LevelBarTop;
    const int levelBottom = vuMeter ? VUMeterLevelBottom : LevelBarBottom;
    if (!(flags & ShowLevelBars)) {
      if (std::string f = ExpectBackground(LeftLevelLeft, levelTop, LeftLevelRight, levelBottom);
          !f.empty())
        return f;
      if (std::string f = ExpectBackground(RightLevelLeft, levelTop, RightLevelRight, levelBottom);
          !f.empty())
        return f;
    } else if (std::string f = CheckLevelBars(levelTop, levelBottom); !f.empty()) {
      return f;
    }
    if (vuMeter)
      return "";
    if (!(flags & ShowSpectrum)) {
      if (std::string f =
              ExpectBackground(NarrowBarsLeft, BarAreaTop, NarrowBarsRight, BarAreaBottom);
          !f.empty())
        return f;
      return ExpectBackground(WideBarLeft, BarAreaTop, WideBarRight, BarAreaBottom);
    }
    // Narrow bars 1 to 85 (bar 0 lies outside the skin's bars) and the wide bar.
    for (int k = 0; k <= NarrowBarCount; ++k) {
      const int marker = k ? Renderers.BarPeaks[k] : Renderers.WideBarPeak;
      const int from = k ? NarrowBarLeft(k) : WideBarLeft;
      const int to = k ? NarrowBarLeft(k) + NarrowBarWidth : WideBarRight; // exclusive
      for (int x = from; x < to; ++x)
        for (int r = 0; r < BarRows; ++r) {
          const uint32_t p = Pixel(x, BarAreaTop + r), lit = Skin(x, BarAreaTop + r);
          // Not playing, every bar rests: its marker row and, for a narrow
          // bar, its bottom row are all that is lit.
          const bool mustBeLit = r == marker || (k && r == BarRows - 1);
          const bool mustBeUnlit = r < marker || (!playing && !mustBeLit);
          if ((mustBeLit && p != lit) || (mustBeUnlit && p != background))
            return (k ? "narrow bar " + std::to_string(k) : std::string("wide bar")) + " row " +
                   std::to_string(r) + " is " + (p == lit ? "lit" : "unlit") +
                   " with its marker at " + std::to_string(marker) +
                   (playing ? "" : ", not playing");
        }
    }
    return "";
  }

  std::string ExpectBackground(int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (Pixel(x, y) != background)
          return "pixel " + std::to_string(x) + "," + std::to_string(y) +
                 " of a switched-off display is lit";
    return "";
  }

  // The right bar from the right channel's pass, which the state still holds:
  // columns from its inner column I to I + L and the marker I - 1 + P, I + P
  // lit, and nothing beyond the marker. The left bar has the same parts
  // mirrored, from a pass whose values are gone: a lit run ending at its inner
  // column and at most one marker of two columns beyond it, the run at least
  // three columns long when it holds the marker.
  std::string CheckLevelBars(int top, int bottom) {
    const int P = Renderers.PeakLevel, L = Renderers.CurrentLevel, I = RightLevelInner;
    for (int y = top; y < bottom; ++y)
      for (int x = I; x < RightLevelRight; ++x) {
        const bool lit = x <= I + std::min(L, P) || x == I - 1 + P || x == I + P;
        if ((Pixel(x, y) == Skin(x, y)) != lit)
          return "right level bar column " + std::to_string(x) + " row " + std::to_string(y) +
                 (lit ? " unlit" : " lit") + " with level " + std::to_string(L) + ", peak " +
                 std::to_string(P);
      }
    std::string row;
    for (int x = LeftLevelLeft; x <= LeftLevelInner; ++x)
      row += Pixel(x, top) == Skin(x, top) ? '#' : '.';
    for (int y = top + 1; y < bottom; ++y)
      for (int x = LeftLevelLeft; x <= LeftLevelInner; ++x)
        if ((Pixel(x, y) == Skin(x, y)) != (row[x - LeftLevelLeft] == '#'))
          return "left level bar rows differ at column " + std::to_string(x);
    const size_t run = row.size() - 1 - row.find_last_of('.'); // lit columns ending inside
    const std::string rest = row.substr(0, row.size() - run);
    const size_t pair = rest.find('#');
    const bool shaped =
        run >= 1 && (pair == std::string::npos ? run >= 3
                                               : rest.substr(pair, 2) == "##" &&
                                                     rest.find('#', pair + 2) == std::string::npos);
    if (!shaped)
      return "left level bar " + row;
    return "";
  }

  // Starts a module with random stored settings and a random host window,
  // after a reload of the library or after the earlier run of the same load.
  bool StartRandomRun(std::string &what) {
    moduleIndex = Random(0, 1);
    hostRect = RandomHostRect();
    settings = SettingsSection(ModuleNames[moduleIndex], Random(0, 255), Random(-300, 1300),
                               Random(-300, 1000));
    userData = Chance(6) ? HostMarker : 0;
    const bool reloaded = Chance(2);
    if (reloaded)
      Reload();
    if (Start() != 0)
      return false;
    vuMeter = ModuleLife.StartedModule == Module::VUMeter;
    height = vuMeter ? VUMeterHeight : AnalyzerHeight;
    anyDrawn = levelPassed = false;
    CaptureDC(FrameCycle.SkinDC, 0, 0, SkinWidth, height, skin);
    std::ostringstream s;
    s << (vuMeter ? "VU-Meter" : "Analyzer") << ", Mode " << int(Placement.Mode) << ", host "
      << hostRect.left << "," << hostRect.top << " " << hostRect.right - hostRect.left << "x"
      << hostRect.bottom - hostRect.top << (userData ? ", marked host" : "")
      << (reloaded ? ", reloaded" : ", after an earlier run");
    what = s.str();
    return true;
  }
};

TEST_F(FrameFuzz, RandomInputStaysInsideTheDisplayAndItsRanges) {
  const int frames = EnvNumber("VIS_FUZZ_FRAMES", 15000);
  const int seed = EnvNumber("VIS_FUZZ_SEED", 1);
  rng.seed(uint32_t(seed));
  std::printf("seed %d, %d frames\n", seed, frames);
  const auto replay = [&](int n) {
    return testing::Message() << "seed " << seed << ", frame " << n
                              << " (replay with VIS_FUZZ_SEED=" << seed
                              << " VIS_FUZZ_FRAMES=" << n + 1 << ")";
  };

  int n = 0;
  while (n < frames) {
    std::string what;
    ASSERT_TRUE(StartRandomRun(what)) << replay(n);
    const TestTrace trace(what);
    const Image skinAtStart = skin;
    {
      const RECT r = VisRect();
      ASSERT_EQ(r.right - r.left, Placement.WindowWidth) << "a new window's size, " << replay(n);
      ASSERT_EQ(r.bottom - r.top, Placement.WindowHeight) << "a new window's size, " << replay(n);
    }
    // Only now: not playing, the tick draws an idle frame, whose measure of
    // a narrower host clears a double size left set by an earlier run, which
    // the new window took.
    HostPlays(Chance(2));
    const int length = Random(1, 600), hostGoneAt = Chance(20) ? Random(0, length) : -1;
    for (int i = 0; i < length && n < frames; ++i, ++n) {
      if (i == hostGoneAt)
        CloseHost();
      if (Chance(16) && ModuleLife.VisWindow)
        DoubleClickSwitch(Chance(2) ? ShowSpectrum : ShowLevelBars);
      if (Chance(16))
        HostPlays(Chance(2));
      dragged = false;
      RECT before = {};
      if (ModuleLife.VisWindow)
        GetWindowRect(ModuleLife.VisWindow, &before);
      if (host && Chance(20))
        MoveHost(RandomHostRect());
      RandomWindowInput();
      FillWaveform();
      const int32_t phase = Renderers.FramePhase;
      module->Render(module);
      if (ModuleLife.VisWindow && Chance(8))
        Tick();
      const bool drawn = Renderers.FramePhase != phase;
      anyDrawn = anyDrawn || drawn;
      levelPassed = levelPassed || (drawn && (Interaction.DisplayFlags & ShowLevelBars));
      const std::string fault =
          Check(drawn, Interaction.DisplayFlags, ModuleLife.HostPlaying, before);
      ASSERT_EQ(fault, "") << replay(n);
      ASSERT_EQ(faults.Count(), 0) << faults.FirstFault() << ", " << replay(n);
    }
    CaptureDC(FrameCycle.SkinDC, 0, 0, SkinWidth, height, skin);
    ASSERT_TRUE(skin.rgb == skinAtStart.rgb)
        << "the lit skin changed during the run, " << replay(n);
    Stop();
    ASSERT_EQ(faults.Count(), 0) << faults.FirstFault() << " at Quit, " << replay(n);
  }
}

} // namespace
