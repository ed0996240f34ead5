// The two renderers. Each frame starts from the fully lit skin and paints
// the background over whatever the measured levels leave unlit.
#include "fft.h"
#include "frame.h"
#include "render_internal.h"
#include "scales.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

RendererRecord Renderers;

namespace {

constexpr int32_t BarCount = NarrowBarCount + 1; // narrow bar 0 (outside the skin's bars) to 85
constexpr int32_t BottomRow = BarRows - 1;       // row offset of the bar area's bottom row

// The negated signed sample; only its size is ever shown.
int32_t Sample(const winampVisModule *module, int channel, int n) {
  return 128 - (module->waveformData[channel][n] ^ 128);
}

void AdvanceFramePhase() {
  if (++Renderers.FramePhase > 3)
    Renderers.FramePhase = 1;
}

// Smallest step 1..24 whose threshold lies above v, else 25.
int32_t StepOf(double v) {
  for (int32_t i = 1; i <= 24; ++i)
    if (Scales.LevelSteps[i] > v)
      return i;
  return 25;
}

// A bar's peak jumps up to a higher top at once and otherwise falls one row,
// to rest on the bottom row.
void UpdatePeak(int32_t &peak, int32_t top) {
  if (peak > top)
    peak = top;
  else if (peak < BottomRow)
    ++peak;
}

uint32_t BackgroundPixel() {
  return GetRValue(BackgroundColour) << 16 | GetGValue(BackgroundColour) << 8 |
         GetBValue(BackgroundColour);
}

// Clears one bar's column range above its peak and between peak and top: the
// rows above both, but the peak's own row. Row by row in the frame's
// pixels, as the bars lie inside the frame; one fill per part through the
// platform otherwise.
void ClearBar(int32_t left, int32_t right, int32_t peak, int32_t top) {
  if (!FrameCycle.FramePixels) {
    ClearRect(left, BarAreaTop, right, BarAreaTop + peak);
    ClearRect(left, BarAreaTop + peak + 1, right, BarAreaTop + top);
    return;
  }
  const uint32_t background = BackgroundPixel();
  uint32_t *row = FrameCycle.FramePixels + BarAreaTop * SkinWidth;
  for (int32_t r = 0; r < std::max(peak, top); ++r, row += SkinWidth)
    if (r != peak)
      for (int32_t x = left; x < right; ++x)
        row[x] = background;
}

// Transform input: the mono sum under a triangular window, 0 at both ends,
// each element written where the transform's bit reversal would put it. The
// weight w = i / 512 multiplies each channel on its own: w * (s0 + s1) could
// give a zero of the other sign.
void LoadTransformInput(const winampVisModule *module) {
  const double step =
      1.0 / TransformBuffers.FftSize; // exact: the size is a power of two, so w is i / FftSize
  for (int32_t n = 0; n <= TransformBuffers.FftSize; ++n) {
    const double w = std::min(n, TransformBuffers.FftSize - n) * step;
    TransformBuffers.FftRe[ReversedIndex[n]] = w * Sample(module, 0, n) + w * Sample(module, 1, n);
  }
  TransformBuffers.FftIm.fill(0.0);
}

// Narrow bar k reads index k (bin k - 1), so bars 1..85 show bins 0..84 on a
// linear scale and bar 0 reads index 0, outside the transform, at rest. The
// wide bar reads index 1, which is among these.
void DrawSpectrum(const winampVisModule *module) {
  if (ModuleLife.HostPlaying) {
    LoadTransformInput(module);
    FftButterflies();
    for (int32_t p = 0; p < BarCount; ++p)
      TransformBuffers.FftRe[p] = std::sqrt(TransformBuffers.FftRe[p] * TransformBuffers.FftRe[p] +
                                            TransformBuffers.FftIm[p] * TransformBuffers.FftIm[p]);
  } else {
    TransformBuffers.FftRe.fill(0.0); // every bar falls back to rest
  }
  DrawBars();
}

} // namespace

void DrawBars() {
  for (int32_t k = 0; k < BarCount; ++k) {
    const int32_t top = BarRows - StepOf(TransformBuffers.FftRe[k]);
    UpdatePeak(Renderers.BarPeaks[k], top);
    ClearBar(NarrowBarLeft(k), NarrowBarLeft(k) + NarrowBarWidth, Renderers.BarPeaks[k], top);
  }

  // The wide bar shows bin 0 linearly, in units of 40.
  const int32_t v = static_cast<int32_t>(std::nearbyint(TransformBuffers.FftRe[1] * 25 * 0.001));
  int32_t top = BarRows - v;
  top = top < 0 ? 0 : top > BarRows ? BarRows : top;
  UpdatePeak(Renderers.WideBarPeak, top);
  ClearBar(WideBarLeft, WideBarRight, Renderers.WideBarPeak, top);
}

// Writes the frame's pixels directly: a call to the platform per rectangle
// would cost more than all of the frame's arithmetic. Without pixels of its
// own, FrameDC is filled through the platform.
void ClearRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Clipped to the frame, as the platform's fill would be.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, SkinWidth);
  bottom = std::min(bottom, FrameCycle.FrameRows);
  if (right <= left || bottom <= top)
    return; // the platform's fill is not trusted to paint nothing here
  if (!FrameCycle.FramePixels) {
    const RECT r = {left, top, right, bottom};
    FillRect(FrameCycle.FrameDC, &r, FrameCycle.BackgroundBrush);
    return;
  }
  const uint32_t background = BackgroundPixel();
  for (uint32_t *row = FrameCycle.FramePixels + top * SkinWidth;
       row < FrameCycle.FramePixels + bottom * SkinWidth; row += SkinWidth)
    std::fill(row + left, row + right, background);
}

void ClearLevelBars(int32_t top, int32_t bottom) {
  ClearRect(LeftLevelLeft, top, LeftLevelRight, bottom);
  ClearRect(RightLevelLeft, top, RightLevelRight, bottom);
}

void ClearSpectrum() {
  ClearRect(NarrowBarsLeft, BarAreaTop, NarrowBarsRight, BarAreaBottom);
  ClearRect(WideBarLeft, BarAreaTop, WideBarRight, BarAreaBottom);
}

void ClearDisplays() {
  if (ModuleLife.StartedModule == Module::VUMeter) {
    ClearLevelBars(VUMeterLevelTop, VUMeterLevelBottom);
  } else {
    ClearSpectrum();
    ClearLevelBars(LevelBarTop, LevelBarBottom);
  }
}

namespace {

// Both channels share the peak and the history slot of this frame: the peak
// is lowered twice per frame while neither channel exceeds it.
void DrawLevelBars(winampVisModule *module, int32_t top, int32_t bottom) {
  for (int channel = 0; channel < 2; ++channel) {
    int32_t sum = 0;
    for (int n = 0; n < 256; ++n)
      sum += std::abs(Sample(module, channel, n));
    const int32_t measured = Scales.DbTable[sum / 256];

    int32_t peak = measured > Renderers.PeakLevel ? measured : Renderers.PeakLevel - 1;
    Renderers.PeakLevel = static_cast<uint8_t>(peak < 2 ? 2 : peak);

    Renderers.LevelHistory[Renderers.FramePhase] = measured;
    const int32_t shown =
        (Renderers.LevelHistory[1] + Renderers.LevelHistory[2] + Renderers.LevelHistory[3]) / 3;
    Renderers.CurrentLevel = static_cast<uint8_t>(shown);

    // Lit: the two peak columns P and P - 1 away from the inner column, and
    // the bar from the inner column L columns outwards.
    const int32_t p = Renderers.PeakLevel, l = Renderers.CurrentLevel;
    if (channel == 0) {
      ClearRect(LeftLevelLeft, top, LeftLevelInner - p, bottom);
      ClearRect(LeftLevelInner + 2 - p, top, LeftLevelInner - l, bottom);
    } else {
      ClearRect(RightLevelInner + 1 + p, top, RightLevelRight, bottom);
      ClearRect(RightLevelInner + 1 + l, top, RightLevelInner - 1 + p, bottom);
    }
  }
}

// Opens a frame of either module under `lock`; a Render that may not draw
// draws nothing.
bool OpenFrame(const FrameLock &lock) {
  if (!FrameMayDraw(lock))
    return false;
  AdvanceFramePhase();
  BeginFrame(lock);
  return true;
}

// The level bars, or their unlit picture while they are switched off.
void LevelBarsOrClear(winampVisModule *module, uint8_t flags, int32_t top, int32_t bottom) {
  if (flags & ShowLevelBars)
    DrawLevelBars(module, top, bottom);
  else
    ClearLevelBars(top, bottom);
}

} // namespace

int32_t __cdecl RenderAnalyzer(winampVisModule *module) {
  const FrameLock lock(FrameLock::TryOnce);
  if (!OpenFrame(lock))
    return 0;
  const uint8_t flags = Interaction.DisplayFlags;
  LevelBarsOrClear(module, flags, LevelBarTop, LevelBarBottom);
  if (flags & ShowSpectrum)
    DrawSpectrum(module);
  else
    ClearSpectrum();
  PresentFrame(lock);
  return 0;
}

int32_t __cdecl RenderVUMeter(winampVisModule *module) {
  const FrameLock lock(FrameLock::TryOnce);
  if (!OpenFrame(lock))
    return 0;
  LevelBarsOrClear(module, Interaction.DisplayFlags, VUMeterLevelTop, VUMeterLevelBottom);
  PresentFrame(lock);
  return 0;
}
