// Frames composed in FrameDC's own pixels are the frames that the platform's
// fills compose. The same script of input is played twice, each time from a
// load: once as the plug-in draws it, and once with a pair of surfaces as the
// plug-in made them before it wrote pixels itself (the skin picture as the
// platform loads it, its copy in a compatible bitmap) standing in for FrameDC
// and SkinDC, where the frame falls back on the platform's fills. The frame
// surfaces, the window and the state after each frame must match, pixel for
// pixel, for both modules at both sizes. The program is built once per skin
// build.
#include "frame_internal.h"
#include "plugin_fixture.h"
#include "render_internal.h"
#include "resource.h"

#include <cstdio>

namespace {

// What a frame reads and changes besides the surfaces and its input.
struct RenderState {
  int32_t phase = Renderers.FramePhase;
  uint8_t current = Renderers.CurrentLevel, peak = Renderers.PeakLevel;
  std::array<int32_t, 4> history = Renderers.LevelHistory;
  std::array<int32_t, 86> barPeaks = Renderers.BarPeaks;
  int32_t widePeak = Renderers.WideBarPeak;

  bool operator==(const RenderState &o) const {
    return phase == o.phase && current == o.current && peak == o.peak && history == o.history &&
           barPeaks == o.barPeaks && widePeak == o.widePeak;
  }
};

// FrameDC and SkinDC as Init used to build them: FrameDC held the skin
// picture as the platform loads it, SkinDC a bitmap compatible with it. Put
// in place of the plug-in's surfaces: Init falls back on the platform's fills
// only where the platform gives its frame no pixels, which no player or user
// can bring about.
class PlatformSurfaces {
public:
  explicit PlatformSurfaces(bool vuMeter) {
    skin_ = LoadBitmapA(GetModuleHandleA(nullptr), vuMeter ? VIS_VUMETER_SKIN : VIS_ANALYZER_SKIN);
    frame_ = CreateCompatibleDC(nullptr);
    frameOld_ = SelectObject(frame_, skin_);
    copyDC_ = CreateCompatibleDC(frame_);
    copy_ = CreateCompatibleBitmap(frame_, SkinWidth, vuMeter ? VUMeterHeight : AnalyzerHeight);
    copyOld_ = SelectObject(copyDC_, copy_);
    BitBlt(copyDC_, 0, 0, SkinWidth, vuMeter ? VUMeterHeight : AnalyzerHeight, frame_, 0, 0,
           SRCCOPY);
  }
  ~PlatformSurfaces() {
    SelectObject(copyDC_, copyOld_);
    DeleteObject(copy_);
    DeleteDC(copyDC_);
    SelectObject(frame_, frameOld_);
    DeleteObject(skin_);
    DeleteDC(frame_);
  }
  PlatformSurfaces(const PlatformSurfaces &) = delete;
  PlatformSurfaces &operator=(const PlatformSurfaces &) = delete;

  // Runs `draw` with these surfaces in place of the plug-in's and no frame
  // pixels at hand, so every clear goes through the platform's fill.
  void DrawIn(const std::function<void()> &draw) {
    HDC frame = FrameCycle.FrameDC, skin = FrameCycle.SkinDC;
    uint32_t *pixels = FrameCycle.FramePixels;
    FrameCycle.FrameDC = frame_;
    FrameCycle.SkinDC = copyDC_;
    FrameCycle.FramePixels = nullptr;
    draw();
    FrameCycle.FrameDC = frame;
    FrameCycle.SkinDC = skin;
    FrameCycle.FramePixels = pixels;
  }

private:
  HBITMAP skin_, copy_;
  HDC frame_, copyDC_;
  HGDIOBJ frameOld_, copyOld_;
};

struct Step {
  const char *what;
  int frames;
  SignalKind signal;
  uint8_t constant;
  uint8_t playing;
  uint8_t flags;
};

constexpr uint8_t Both = ShowLevelBars | ShowSpectrum;

// Rising and falling bars, markers and levels, full and empty displays, and
// each display switched off.
constexpr Step Script[] = {
    {"music", 60, SignalKind::Music, 0, 1, Both},
    {"sweep", 40, SignalKind::Sweep, 0, 1, Both},
    {"full scale", 6, SignalKind::Constant, 128, 1, Both},
    {"constant 64", 6, SignalKind::Constant, 64, 1, Both},
    {"spectrum off", 8, SignalKind::Music, 0, 1, ShowLevelBars},
    {"level bars off", 8, SignalKind::Music, 0, 1, ShowSpectrum},
    {"both off", 4, SignalKind::Music, 0, 1, 0},
    {"music, not playing", 30, SignalKind::Music, 0, 0, Both},
    {"silence, not playing", 30, SignalKind::Silence, 0, 0, Both},
};

struct Case {
  const char *name;
  int module;
  bool doubleSize;
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class ComposedFrames : public PluginRun, public ::testing::WithParamInterface<Case> {
protected:
  void SetUp() override {
    PluginRun::SetUp();
    moduleIndex = GetParam().module;
    if (GetParam().doubleSize)
      hostRect.right = hostRect.left + 550;
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Placement.WindowWidth, GetParam().doubleSize ? 550 : 275);
    ASSERT_NE(FrameCycle.FramePixels, nullptr) << "FrameDC holds no pixels of its own";
  }
  bool VUMeter() const { return GetParam().module == 1; }

  // The script from the run's start: each step's switches double-clicked and
  // its playing state answered at a timer tick, as a user and the player
  // would; `frame` draws each of its frames, numbered from 1, once its
  // waveform is in place.
  void PlayScript(const std::function<void(int)> &frame) {
    int n = 0;
    for (const Step &step : Script) {
      const TestTrace trace(step.what);
      SetSwitches(step.flags);
      ASSERT_EQ(Interaction.DisplayFlags & (VUMeter() ? ShowLevelBars : Both),
                step.flags & (VUMeter() ? ShowLevelBars : Both));
      ASSERT_TRUE(HostPlays(step.playing)) << "the timer did not ask the player";
      const Signal signal = {step.signal, step.constant, {}, true};
      for (int i = 0; i < step.frames; ++i) {
        FillWaveform(signal, ++n, 25, module->waveformData);
        RETURN_IF_FATAL(frame(n));
      }
    }
  }
};

// One frame as the plug-in drew it: the frame surface, the window, the state.
struct Drawn {
  Image frame, shown;
  RenderState state;
};

TEST_P(ComposedFrames, InitShowsTheSamePicture) {
  const Image ours = Frame();
  PlatformSurfaces platform(VUMeter());
  Image theirs;
  platform.DrawIn([&] {
    if (VUMeter()) {
      ClearLevelBars(VUMeterLevelTop, VUMeterLevelBottom);
    } else {
      ClearSpectrum();
      ClearLevelBars(LevelBarTop, LevelBarBottom);
    }
    theirs = Frame();
  });
  EXPECT_EQ(Differences(ours, theirs), "");
}

TEST_P(ComposedFrames, EveryFrameIsTheSame) {
  std::vector<Drawn> ours;
  RETURN_IF_FATAL(PlayScript([&](int) {
    module->Render(module);
    ours.push_back({Frame(), WindowPixels(), RenderState()});
  }));

  // The player frees the library and loads it again for the second run.
  Stop();
  Reload();
  ASSERT_EQ(Start(), 0);
  PlatformSurfaces platform(VUMeter());
  size_t compared = 0;
  RETURN_IF_FATAL(PlayScript([&](int frame) {
    Image theirs, theirsShown;
    platform.DrawIn([&] {
      module->Render(module);
      theirs = Frame();
      theirsShown = WindowPixels();
    });
    ASSERT_LT(compared, ours.size());
    const Drawn &drawn = ours[compared++];
    ASSERT_TRUE(RenderState() == drawn.state) << "frame " << frame << " decided differently";
    ASSERT_EQ(Differences(drawn.frame, theirs), "") << "frame surface, frame " << frame;
    ASSERT_EQ(Differences(drawn.shown, theirsShown), "") << "window, frame " << frame;
  }));
  EXPECT_EQ(compared, ours.size());
}

// Frames that keep their picture send the window only what they changed: the
// window's top row, which no frame changes, is spoilt before each frame and
// stays so where a frame went in part (or not at all, as nothing changed),
// and everything else the window shows is the frame.
TEST_P(ComposedFrames, FramesSentInPartShowTheFrame) {
  const int scale = GetParam().doubleSize ? 2 : 1;
  DrainMessages(&player); // the first paint: until then every frame goes whole
  int frames = 0, inPart = 0;
  RETURN_IF_FATAL(PlayScript([&](int frame) {
    HDC dc = GetDC(ModuleLife.VisWindow);
    PatBlt(dc, 0, 0, Placement.WindowWidth, scale, BLACKNESS);
    ReleaseDC(ModuleLife.VisWindow, dc);
    module->Render(module);
    const Image window = WindowPixels(), composed = Frame();
    inPart += PixelAt(window, 0, 0) == 0 && PixelAt(composed, 0, 0) != 0;
    for (int y = scale; y < window.height; ++y)
      for (int x = 0; x < window.width; ++x)
        ASSERT_EQ(PixelAt(window, x, y), PixelAt(composed, x / scale, y / scale))
            << "frame " << frame << ", pixel " << x << "," << y;
    frames = frame;
  }));
  EXPECT_GT(inPart, frames / 2) << "frames sent in part";
}

INSTANTIATE_TEST_SUITE_P(BothModulesBothSizes, ComposedFrames,
                         ::testing::Values(Case{"AnalyzerNormal", 0, false},
                                           Case{"AnalyzerDouble", 0, true},
                                           Case{"VUMeterNormal", 1, false},
                                           Case{"VUMeterDouble", 1, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
