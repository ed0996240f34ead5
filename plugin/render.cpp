// The two renderers. Each frame starts from the fully lit skin and paints
// the background over whatever the measured levels leave unlit.
#include "fft.h"
#include "frame.h"
#include "render_internal.h"
#include "scales.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The renderers' state: frames, under the lock; Init, before the module runs.
int32_t FramePhase = 0;
uint8_t CurrentLevel = 0, PeakLevel = 0;
std::array<int32_t, 4> LevelHistory = {};
std::array<int32_t, 86> BarPeaks = {};
int32_t WideBarPeak = 0; // not reset by Init: it carries over between runs

namespace {

constexpr int32_t BarCount = NarrowBarCount + 1; // narrow bar 0 (outside the skin's bars) to 85
constexpr int32_t BottomRow = BarRows - 1;       // row offset of the bar area's bottom row

// The negated signed sample of a byte; only its size is ever shown.
constexpr int32_t SampleOf(uint8_t byte) { return 128 - (byte ^ 128); }

int32_t Sample(const winampVisModule *module, int channel, int n) {
  return SampleOf(module->waveformData[channel][n]);
}

void AdvanceFramePhase() {
  if (++FramePhase > 3)
    FramePhase = 1;
}

// Smallest step 1..24 whose threshold lies above v, else 25.
int32_t StepOf(double v) {
  for (int32_t i = 1; i <= 24; ++i)
    if (LevelSteps[i] > v)
      return i;
  return 25;
}

// A marker jumps up to a higher top at once and otherwise falls one row, to
// rest on the bottom row.
void UpdateMarker(int32_t &marker, int32_t top) {
  if (marker > top)
    marker = top;
  else if (marker < BottomRow)
    ++marker;
}

uint32_t BackgroundPixel() {
  return GetRValue(BackgroundColour) << 16 | GetGValue(BackgroundColour) << 8 |
         GetBValue(BackgroundColour);
}

// Clears one bar's column range above its marker and between marker and top:
// the rows above both, but the marker's own row. Row by row in the frame's
// pixels, as the bars lie inside the frame; one fill per part through the
// platform otherwise.
void ClearBar(int32_t left, int32_t right, int32_t marker, int32_t top) {
  if (!FramePixels) {
    ClearRect(left, BarAreaTop, right, BarAreaTop + marker);
    ClearRect(left, BarAreaTop + marker + 1, right, BarAreaTop + top);
    return;
  }
  const uint32_t background = BackgroundPixel();
  uint32_t *row = FramePixels + BarAreaTop * SkinWidth;
  for (int32_t r = 0; r < std::max(marker, top); ++r, row += SkinWidth)
    if (r != marker)
      for (int32_t x = left; x < right; ++x)
        row[x] = background;
}

// The transform input's two factors, as constants: each byte's sample, and
// each index's window weight min(n, 512 - n) / 512 (exact: the size is a
// power of two). The products and sums are those of the arithmetic, and so
// are their bits.
constexpr std::array<double, 256> SampleValues = [] {
  std::array<double, 256> values{};
  for (int32_t b = 0; b < 256; ++b)
    values[b] = SampleOf(uint8_t(b));
  return values;
}();
constexpr std::array<double, FftPoints + 1> WindowWeights = [] {
  std::array<double, FftPoints + 1> weights{};
  const double step = 1.0 / FftPoints;
  for (int32_t n = 0; n <= FftPoints; ++n)
    weights[n] = std::min(n, FftPoints - n) * step;
  return weights;
}();

// Transform input: the mono sum under a triangular window, 0 at both ends,
// each element written where the transform's bit reversal would put it. The
// weight multiplies each channel on its own: w * (s0 + s1) could give a zero
// of the other sign.
void LoadTransformInput(const winampVisModule *module) {
  const unsigned char *left = module->waveformData[0], *right = module->waveformData[1];
  for (int32_t n = 0; n <= FftPoints; ++n) {
    const double w = WindowWeights[n];
    FftRe[ReversedIndex[n]] = w * SampleValues[left[n]] + w * SampleValues[right[n]];
  }
  FftIm.fill(0.0);
}

// Narrow bar k reads index k (bin k - 1), so bars 1..85 show bins 0..84 on a
// linear scale and bar 0 reads index 0, outside the transform, at rest. The
// wide bar reads index 1, which is among these.
void DrawSpectrum(const winampVisModule *module) {
  if (HostPlaying) {
    LoadTransformInput(module);
    FftButterflies();
    for (int32_t p = 0; p < BarCount; ++p)
      FftRe[p] = std::sqrt(FftRe[p] * FftRe[p] + FftIm[p] * FftIm[p]);
  } else {
    FftRe.fill(0.0); // every bar falls back to rest
  }
  DrawBars();
}

} // namespace

void DrawBars() {
  for (int32_t k = 0; k < BarCount; ++k) {
    const int32_t top = BarRows - StepOf(FftRe[k]);
    UpdateMarker(BarPeaks[k], top);
    ClearBar(NarrowBarLeft(k), NarrowBarLeft(k) + NarrowBarWidth, BarPeaks[k], top);
  }

  // The wide bar shows bin 0 linearly, in units of 40.
  const int32_t v = static_cast<int32_t>(std::nearbyint(FftRe[1] * 25 * 0.001));
  int32_t top = BarRows - v;
  top = top < 0 ? 0 : top > BarRows ? BarRows : top;
  UpdateMarker(WideBarPeak, top);
  ClearBar(WideBarLeft, WideBarRight, WideBarPeak, top);
}

// Writes the frame's pixels directly: a call to the platform per rectangle
// would cost more than all of the frame's arithmetic. Without pixels of its
// own, FrameDC is filled through the platform.
void ClearRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Clipped to the frame, as the platform's fill would be.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, SkinWidth);
  bottom = std::min(bottom, FrameRows);
  if (right <= left || bottom <= top)
    return; // the platform's fill is not trusted to paint nothing here
  if (!FramePixels) {
    const RECT r = {left, top, right, bottom};
    FillRect(FrameDC, &r, BackgroundBrush);
    return;
  }
  const uint32_t background = BackgroundPixel();
  for (uint32_t *row = FramePixels + top * SkinWidth; row < FramePixels + bottom * SkinWidth;
       row += SkinWidth)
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
  if (RunningModule == Module::VUMeter) {
    ClearLevelBars(VUMeterLevelTop, VUMeterLevelBottom);
  } else {
    ClearSpectrum();
    ClearLevelBars(LevelBarTop, LevelBarBottom);
  }
}

void ResetRenderState() {
  FramePhase = 0;
  CurrentLevel = 0;
  PeakLevel = 1;
  LevelHistory.fill(0);
  BarPeaks.fill(23);
}

namespace {

// Both channels share the peak and the history slot of this frame: the peak
// is lowered twice per frame while neither channel exceeds it.
void DrawLevelBars(winampVisModule *module, int32_t top, int32_t bottom) {
  for (int channel = 0; channel < 2; ++channel) {
    int32_t sum = 0;
    for (int n = 0; n < 256; ++n)
      sum += std::abs(Sample(module, channel, n));
    CurrentLevel = static_cast<uint8_t>(DbTable[sum / 256]);

    int32_t peak = CurrentLevel > PeakLevel ? CurrentLevel : PeakLevel - 1;
    PeakLevel = static_cast<uint8_t>(peak < 2 ? 2 : peak);

    LevelHistory[FramePhase] = CurrentLevel;
    CurrentLevel = static_cast<uint8_t>((LevelHistory[1] + LevelHistory[2] + LevelHistory[3]) / 3);

    // Lit: the two marker columns P and P - 1 away from the inner column,
    // and the bar from the inner column L columns outwards.
    const int32_t p = PeakLevel, l = CurrentLevel;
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
  BeginFrame();
  return true;
}

// The level bars, or their unlit picture while they are switched off.
void LevelBarsOrClear(winampVisModule *module, int32_t top, int32_t bottom) {
  if (DisplayFlags & ShowLevelBars)
    DrawLevelBars(module, top, bottom);
  else
    ClearLevelBars(top, bottom);
}

} // namespace

int32_t __cdecl RenderAnalyzer(winampVisModule *module) {
  const FrameLock lock(FrameLock::TryOnce);
  if (!OpenFrame(lock))
    return 0;
  LevelBarsOrClear(module, LevelBarTop, LevelBarBottom);
  if (DisplayFlags & ShowSpectrum)
    DrawSpectrum(module);
  else
    ClearSpectrum();
  PresentFrame();
  return 0;
}

int32_t __cdecl RenderVUMeter(winampVisModule *module) {
  const FrameLock lock(FrameLock::TryOnce);
  if (!OpenFrame(lock))
    return 0;
  LevelBarsOrClear(module, VUMeterLevelTop, VUMeterLevelBottom);
  PresentFrame();
  return 0;
}
