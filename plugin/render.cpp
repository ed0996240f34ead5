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

// The renderers' state: frames, under the lock; Init, before the module runs.
int32_t FramePhase = 0;
uint8_t CurrentLevel = 0, PeakLevel = 0;
std::array<int32_t, 4> LevelHistory = {};
std::array<int32_t, 86> BarPeaks = {};
int32_t WideBarPeak = 0; // not reset by Init: it carries over between runs

namespace {

constexpr int32_t BarCount = NarrowBarCount + 1; // narrow bar 0 (outside the skin's bars) to 85
constexpr int32_t BottomRow = BarRows - 1;       // row offset of the bar area's bottom row
constexpr uint32_t AllRows = (1u << BarRows) - 1;

// The negated signed sample of a byte; only its size is ever shown.
constexpr int32_t SampleOf(uint8_t byte) { return 128 - (byte ^ 128); }

int32_t Sample(const winampVisModule *module, int channel, int n) {
  return SampleOf(module->waveformData[channel][n]);
}

// The spectrum's picture: the rows lit in each column of the bar area, bit r
// for row offset r. Narrow bar k, the wide bar, and the columns between
// narrow bars 1 to 85, which only the spectrum's switch darkens.
struct SpectrumPicture {
  std::array<uint32_t, BarCount> bars;
  uint32_t wide, gaps;
};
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

// The level bars' picture: the columns left..right - 1 of each part unlit,
// over all of the bars' rows; a part with right <= left is empty.
struct Columns {
  int32_t left, right;
};
using LevelChannel = std::array<Columns, 2>;
struct LevelPicture {
  std::array<LevelChannel, 2> channels; // left, right
};
constexpr LevelPicture LitLevels = {};
constexpr LevelPicture DarkLevels = {{LevelChannel{{{LeftLevelLeft, LeftLevelRight}, {}}},
                                      LevelChannel{{{RightLevelLeft, RightLevelRight}, {}}}}};

// What the frame shows of the displays where it keeps its picture: the
// pictures painted last. Frames, and Init before the module runs.
struct {
  SpectrumPicture spectrum;
  LevelPicture levels;
} Shown;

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
  const SpectrumPicture &shown = kept ? Shown.spectrum : LitSpectrum;
  for (int32_t k = 0; k < BarCount; ++k)
    if (shown.bars[k] != next.bars[k])
      PaintBarRows(NarrowBarLeft(k), NarrowBarLeft(k) + NarrowBarWidth, shown.bars[k],
                   next.bars[k]);
  PaintBarRows(WideBarLeft, WideBarRight, shown.wide, next.wide);
  if (shown.gaps != next.gaps)
    for (int32_t k = 1; k < NarrowBarCount; ++k)
      PaintBarRows(NarrowBarLeft(k) + NarrowBarWidth, NarrowBarLeft(k + 1), shown.gaps, next.gaps);
  if (kept)
    Shown.spectrum = next;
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
  const LevelPicture &shown = kept ? Shown.levels : LitLevels;
  for (size_t c = 0; c < next.channels.size(); ++c)
    PaintLevelChannel(shown.channels[c], next.channels[c], top, bottom);
  if (kept)
    Shown.levels = next;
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

// A bar's lit rows: the marker's row, and the rows from the lower of marker
// and top down; every row above both is unlit, but the marker's own.
uint32_t LitRowsOf(int32_t marker, int32_t top) {
  return (AllRows & ~((1u << std::max(marker, top)) - 1)) | 1u << marker;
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
  SpectrumPicture next;
  for (int32_t k = 0; k < BarCount; ++k) {
    const int32_t top = BarRows - StepOf(FftRe[k]);
    UpdateMarker(BarPeaks[k], top);
    next.bars[k] = LitRowsOf(BarPeaks[k], top);
  }

  // The wide bar shows bin 0 linearly, in units of 40.
  const int32_t v = static_cast<int32_t>(std::nearbyint(FftRe[1] * 25 * 0.001));
  int32_t top = BarRows - v;
  top = top < 0 ? 0 : top > BarRows ? BarRows : top;
  UpdateMarker(WideBarPeak, top);
  next.wide = LitRowsOf(WideBarPeak, top);
  next.gaps = AllRows;
  PaintSpectrum(next);
}

void ClearLevelBars(int32_t top, int32_t bottom) { PaintLevelBars(DarkLevels, top, bottom); }

void ClearSpectrum() { PaintSpectrum(DarkSpectrum); }

void ClearDisplays() {
  Shown = {LitSpectrum, LitLevels}; // the surfaces start from the lit skin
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
  LevelPicture next;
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
