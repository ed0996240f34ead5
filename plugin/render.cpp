// The two renderers. Each display's picture is what the measured levels
// light of it, the rest unlit. Where the frame keeps its picture from one
// frame to the next, a renderer paints only where the new picture differs
// from the one it painted last: lit from the skin, or unlit in the
// background. Otherwise every frame starts from the lit skin, and a renderer
// paints what is unlit.
#include "fft.h"
#include "frame.h"
#include "render_internal.h"
#include "scales.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

RendererRecord Renderers;

namespace {

constexpr int32_t BottomRow = BarRows - 1; // row offset of the bar area's bottom row
constexpr uint32_t AllRows = (1u << BarRows) - 1;

// The negated signed sample of a byte; only its size is ever shown.
constexpr int32_t SampleOf(uint8_t byte) { return 128 - (byte ^ 128); }

int32_t Sample(const winampVisModule *module, int channel, int n) {
  return SampleOf(module->waveformData[channel][n]);
}

constexpr SpectrumPicture LitSpectrum = [] {
  SpectrumPicture p{};
  for (uint32_t &bar : p.bars)
    bar = AllRows;
  p.wide = p.gaps = AllRows;
  return p;
}();
// Switched off: the wide bar and narrow bars 1 to 85 unlit with the columns
// between them; bar 0 lies outside those columns and keeps the skin.
constexpr SpectrumPicture DarkSpectrum = [] {
  SpectrumPicture p{};
  p.bars[0] = AllRows;
  return p;
}();
constexpr LevelPicture LitLevels = {};
constexpr LevelPicture DarkLevels = {{LevelChannel{{{LeftLevelLeft, LeftLevelRight}, {}}},
                                      LevelChannel{{{RightLevelLeft, RightLevelRight}, {}}}}};

// Paints bar columns [left, right) from lit rows `shown` to `next`: each run
// of rows that change the same way, at once.
void PaintBarRows(int32_t left, int32_t right, uint32_t shown, uint32_t next) {
  for (uint32_t changed = shown ^ next; changed;) {
    const int32_t first = __builtin_ctz(changed);
    const bool lit = next >> first & 1;
    const int32_t count = __builtin_ctz(~((changed & (lit ? next : ~next)) >> first));
    PaintFramePart(left, BarAreaTop + first, right, BarAreaTop + first + count, lit);
    changed &= ~(((1u << count) - 1) << first);
  }
}

void PaintSpectrum(const SpectrumPicture &next) {
  const bool kept = FrameKeepsPicture();
  const SpectrumPicture &shown = kept ? Renderers.ShownSpectrum : LitSpectrum;
  for (int32_t k = 0; k < BarCount; ++k)
    if (shown.bars[k] != next.bars[k])
      PaintBarRows(NarrowBarLeft(k), NarrowBarLeft(k) + NarrowBarWidth, shown.bars[k],
                   next.bars[k]);
  PaintBarRows(WideBarLeft, WideBarRight, shown.wide, next.wide);
  if (shown.gaps != next.gaps)
    for (int32_t k = 1; k < NarrowBarCount; ++k)
      PaintBarRows(NarrowBarLeft(k) + NarrowBarWidth, NarrowBarLeft(k + 1), shown.gaps, next.gaps);
  if (kept)
    Renderers.ShownSpectrum = next;
}

bool UnlitAt(const LevelChannel &channel, int32_t x) {
  return (x >= channel[0].left && x < channel[0].right) ||
         (x >= channel[1].left && x < channel[1].right);
}

// Paints one channel's level bar from `shown` to `next`: between two
// consecutive edges of either picture, a column is lit or unlit in each
// alike, so each such stretch that differs is painted at once.
void PaintLevelChannel(const LevelChannel &shown, const LevelChannel &next, int32_t top,
                       int32_t bottom) {
  std::array<int32_t, 8> edges = {shown[0].left, shown[0].right, shown[1].left, shown[1].right,
                                  next[0].left,  next[0].right,  next[1].left,  next[1].right};
  std::sort(edges.begin(), edges.end());
  for (size_t i = 0; i + 1 < edges.size(); ++i)
    if (const int32_t x = edges[i]; x < edges[i + 1] && UnlitAt(shown, x) != UnlitAt(next, x))
      PaintFramePart(x, top, edges[i + 1], bottom, !UnlitAt(next, x));
}

void PaintLevelBars(const LevelPicture &next, int32_t top, int32_t bottom) {
  const bool kept = FrameKeepsPicture();
  const LevelPicture &shown = kept ? Renderers.ShownLevels : LitLevels;
  for (size_t c = 0; c < next.channels.size(); ++c)
    PaintLevelChannel(shown.channels[c], next.channels[c], top, bottom);
  if (kept)
    Renderers.ShownLevels = next;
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

// A bar's lit rows: the peak's row, and the rows from the lower of peak and
// top down; every row above both is unlit, but the peak's own.
uint32_t LitRowsOf(int32_t peak, int32_t top) {
  return (AllRows & ~((1u << std::max(peak, top)) - 1)) | 1u << peak;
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
    TransformBuffers.FftRe[ReversedIndex[n]] =
        w * SampleValues[left[n]] + w * SampleValues[right[n]];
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
  SpectrumPicture next;
  for (int32_t k = 0; k < BarCount; ++k) {
    const int32_t top = BarRows - StepOf(TransformBuffers.FftRe[k]);
    UpdatePeak(Renderers.BarPeaks[k], top);
    next.bars[k] = LitRowsOf(Renderers.BarPeaks[k], top);
  }

  // The wide bar shows bin 0 linearly, in units of 40.
  const int32_t v = static_cast<int32_t>(std::nearbyint(TransformBuffers.FftRe[1] * 25 * 0.001));
  int32_t top = BarRows - v;
  top = top < 0 ? 0 : top > BarRows ? BarRows : top;
  UpdatePeak(Renderers.WideBarPeak, top);
  next.wide = LitRowsOf(Renderers.WideBarPeak, top);
  next.gaps = AllRows;
  PaintSpectrum(next);
}

void ClearLevelBars(int32_t top, int32_t bottom) { PaintLevelBars(DarkLevels, top, bottom); }

void ClearSpectrum() { PaintSpectrum(DarkSpectrum); }

void ClearDisplays() {
  // The surfaces start from the lit skin.
  Renderers.ShownSpectrum = LitSpectrum;
  Renderers.ShownLevels = LitLevels;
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
  LevelPicture next;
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
    next.channels[channel] =
        channel == 0 ? LevelChannel{{{LeftLevelLeft, LeftLevelInner - p},
                                     {LeftLevelInner + 2 - p, LeftLevelInner - l}}}
                     : LevelChannel{{{RightLevelInner + 1 + p, RightLevelRight},
                                     {RightLevelInner + 1 + l, RightLevelInner - 1 + p}}};
  }
  PaintLevelBars(next, top, bottom);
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
