// The frame cycle: the lock that frames, paints and Quit share, the two
// memory surfaces, and the frame's begin and its present to the window.
#include "frame_internal.h"
#include "placement.h"
#include "resource.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>

FrameCycleRecord FrameCycle;

FrameLock::FrameLock(Kind kind)
    : held(kind == Wait ? (EnterCriticalSection(&Library.FrameLockSection.section), true)
                        : TryEnterCriticalSection(&Library.FrameLockSection.section) != 0) {}

FrameLock::~FrameLock() {
  if (held)
    LeaveCriticalSection(&Library.FrameLockSection.section);
}

namespace {

constexpr int32_t RunGap = FrameCycleRecord::RunGap;

// The first column where a row of the frame differs from the row shown;
// SkinWidth when none does. Sixteen pixels at a time, as most rows do not.
int32_t FirstChange(const uint32_t *frame, const uint32_t *shown) {
  auto differs = [&](int32_t x) {
    return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(frame + x)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(shown + x)));
  };
  int32_t x = 0;
  for (; x + 16 <= SkinWidth; x += 16) {
    const __m128i any = _mm_or_si128(_mm_or_si128(differs(x), differs(x + 4)),
                                     _mm_or_si128(differs(x + 8), differs(x + 12)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xFFFF)
      break;
  }
  while (x < SkinWidth && frame[x] == shown[x])
    ++x;
  return x;
}

// One past the last column where the row differs, given that one does.
int32_t EndOfChange(const uint32_t *frame, const uint32_t *shown) {
  int32_t x = SkinWidth;
  while (frame[x - 1] == shown[x - 1])
    --x;
  return x;
}

// The part of the frame in skin rectangle `r` to the window: 1:1, or every
// skin pixel as a 2x2 block in double size.
void CopyPartTo(HDC target, const RECT &r) {
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  if (Placement.DoubleSize)
    StretchBlt(target, 2 * r.left, 2 * r.top, 2 * width, 2 * height, FrameCycle.FrameDC, r.left,
               r.top, width, height, SRCCOPY);
  else
    BitBlt(target, r.left, r.top, width, height, FrameCycle.FrameDC, r.left, r.top, SRCCOPY);
}

// The frame's own pixels, with the skin copied in: 32 bits each, top row
// first, so that a rectangle is a run of whole words in each of its rows.
void BuildFrameBitmap() {
  FrameCycle.FrameRows = SkinHeight();
  FrameCycle.DrawnTop = ModuleLife.StartedModule == Module::VUMeter
                            ? VUMeterLevelTop
                            : std::min(BarAreaTop, LevelBarTop);
  FrameCycle.DrawnBottom = ModuleLife.StartedModule == Module::VUMeter
                               ? VUMeterLevelBottom
                               : std::max(BarAreaBottom, LevelBarBottom);
  BITMAPINFO format = {};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = SkinWidth;
  format.bmiHeader.biHeight = -FrameCycle.FrameRows; // negative: top-down
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void *pixels = nullptr;
  FrameCycle.FrameBitmap =
      CreateDIBSection(FrameCycle.FrameDC, &format, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!FrameCycle.FrameBitmap)
    return;
  FrameCycle.FramePixels = static_cast<uint32_t *>(pixels);
  GetDIBits(FrameCycle.FrameDC, FrameCycle.SkinBitmap, 0, FrameCycle.FrameRows,
            FrameCycle.FramePixels, &format, DIB_RGB_COLORS);
  std::copy(FrameCycle.FramePixels, FrameCycle.FramePixels + FrameCycle.FrameRows * SkinWidth,
            FrameCycle.SkinPixels.begin());
}

// The whole frame surface to the window, at the window's size.
void CopyFrameTo(HDC target) {
  const int32_t scale = Placement.DoubleSize ? 2 : 1;
  CopyPartTo(target, {0, 0, Placement.WindowWidth / scale, Placement.WindowHeight / scale});
}

} // namespace

void BuildSurfaces(winampVisModule *module) {
  FrameCycle.SkinBitmap = LoadBitmapA(
      module->hDllInstance,
      ModuleLife.StartedModule == Module::VUMeter ? VIS_VUMETER_SKIN : VIS_ANALYZER_SKIN);

  FrameCycle.FrameDC = CreateCompatibleDC(nullptr);
  BuildFrameBitmap();
  FrameCycle.FrameOldBitmap = SelectObject(
      FrameCycle.FrameDC, FrameCycle.FrameBitmap ? FrameCycle.FrameBitmap : FrameCycle.SkinBitmap);
  FrameCycle.SkinDC = CreateCompatibleDC(FrameCycle.FrameDC);
  // Made only now that FrameDC holds its bitmap: a bitmap compatible with a
  // fresh memory context would be monochrome.
  FrameCycle.SkinCopyBitmap =
      CreateCompatibleBitmap(FrameCycle.FrameDC, Placement.WindowWidth, Placement.WindowHeight);
  FrameCycle.SkinOldBitmap = SelectObject(FrameCycle.SkinDC, FrameCycle.SkinCopyBitmap);
  BitBlt(FrameCycle.SkinDC, 0, 0, Placement.WindowWidth, Placement.WindowHeight, FrameCycle.FrameDC,
         0, 0, SRCCOPY);
  FrameCycle.BackgroundBrush = CreateSolidBrush(BackgroundColour);
  FrameCycle.FrameOldBrush = SelectObject(FrameCycle.FrameDC, FrameCycle.BackgroundBrush);
  BitBlt(FrameCycle.FrameDC, 0, 0, Placement.WindowWidth, Placement.WindowHeight, FrameCycle.SkinDC,
         0, 0, SRCCOPY);
  GdiFlush(); // the renderers write the pixels directly next
}

void ReleaseSurfaces() {
  SelectObject(FrameCycle.SkinDC, FrameCycle.SkinOldBitmap);
  DeleteObject(FrameCycle.SkinCopyBitmap);
  DeleteDC(FrameCycle.SkinDC);
  SelectObject(FrameCycle.FrameDC, FrameCycle.FrameOldBitmap);
  DeleteObject(FrameCycle.FrameBitmap);
  DeleteObject(FrameCycle.SkinBitmap);
  SelectObject(FrameCycle.FrameDC, FrameCycle.FrameOldBrush);
  DeleteDC(FrameCycle.FrameDC);
  DeleteObject(FrameCycle.BackgroundBrush);
  FrameCycle.SkinDC = FrameCycle.FrameDC = nullptr;
  FrameCycle.FrameBitmap = FrameCycle.SkinCopyBitmap = FrameCycle.SkinBitmap = nullptr;
  FrameCycle.FramePixels = nullptr;
  FrameCycle.BackgroundBrush = nullptr;
  FrameCycle.SkinOldBitmap = FrameCycle.FrameOldBitmap = FrameCycle.FrameOldBrush = nullptr;
}

void PaintWholeFrame(HDC dc) {
  if (const FrameLock lock(FrameLock::Wait); ModuleLife.RunUnderWay) {
    CopyFrameTo(dc);
    FrameCycle.ShownKnown = false;
  }
}

bool FrameMayDraw(const FrameLock &lock) {
  return lock && ModuleLife.RunUnderWay && ModuleLife.VisWindow;
}

void BeginFrame(const FrameLock &lock) {
  FollowHost(lock); // also where the host window is gone: the frame is still composed and presented
  if (FrameCycle.FramePixels)
    std::copy(FrameCycle.SkinPixels.begin() + FrameCycle.DrawnTop * SkinWidth,
              FrameCycle.SkinPixels.begin() + FrameCycle.DrawnBottom * SkinWidth,
              FrameCycle.FramePixels + FrameCycle.DrawnTop * SkinWidth);
  else
    BitBlt(FrameCycle.FrameDC, 0, 0, Placement.WindowWidth, Placement.WindowHeight,
           FrameCycle.SkinDC, 0, 0, SRCCOPY);
}

namespace {

// Whether the window can show what it showed at the last present: its visible
// part (where no other window covers it, where the platform clips a window
// by those above it) is the same. A part that came into view shows what was
// there before until its paint. The device context that the present holds
// gives the part's box, which is the part itself unless the part is more than
// one rectangle: such a part never counts as the same. Records the part for
// the next present.
bool VisibleAsBefore(HDC dc) {
  RECT box;
  const int kind = GetClipBox(dc, &box);
  const bool same =
      (kind == SIMPLEREGION || kind == NULLREGION) && kind == FrameCycle.ShownClipKind &&
      box.left == FrameCycle.ShownClipBox.left && box.top == FrameCycle.ShownClipBox.top &&
      box.right == FrameCycle.ShownClipBox.right && box.bottom == FrameCycle.ShownClipBox.bottom;
  FrameCycle.ShownClipKind = kind;
  FrameCycle.ShownClipBox = box;
  return same;
}

// The whole frame to the window; what it shows is known afterwards when the
// frame has pixels of its own.
void SendWholeFrame(HDC dc) {
  CopyFrameTo(dc);
  FrameCycle.ShownKnown = FrameCycle.FramePixels != nullptr;
  if (FrameCycle.ShownKnown)
    std::copy(FrameCycle.FramePixels, FrameCycle.FramePixels + FrameCycle.FrameRows * SkinWidth,
              FrameCycle.ShownPixels.begin());
  FrameCycle.ShownWidth = Placement.WindowWidth;
  FrameCycle.ShownHeight = Placement.WindowHeight;
}

// Finds the rows that differ from what the window shows and takes them into
// ShownPixels: each run of changed rows (less than RunGap rows apart) as one
// rectangle of Changes over the columns that changed in it. Returns the
// number of rectangles.
int32_t TakeChanges() {
  int32_t count = 0;
  int32_t top = -1, bottom = 0, left = SkinWidth, right = 0; // the run so far
  for (int32_t y = FrameCycle.DrawnTop; y < FrameCycle.DrawnBottom; ++y) {
    uint32_t *const frame = FrameCycle.FramePixels + y * SkinWidth;
    uint32_t *const shown = FrameCycle.ShownPixels.data() + y * SkinWidth;
    const int32_t first = FirstChange(frame, shown);
    if (first == SkinWidth)
      continue;
    const int32_t end = EndOfChange(frame, shown);
    std::copy(frame + first, frame + end, shown + first);
    if (top >= 0 && y - bottom >= RunGap) {
      FrameCycle.Changes[count++] = {left, top, right, bottom};
      top = -1;
      left = SkinWidth;
      right = 0;
    }
    top = top < 0 ? y : top;
    bottom = y + 1;
    left = std::min(left, first);
    right = std::max(right, end);
  }
  if (top >= 0)
    FrameCycle.Changes[count++] = {left, top, right, bottom};
  return count;
}

} // namespace

void PresentWholeFrame(const FrameLock &) {
  HDC dc = GetDC(ModuleLife.VisWindow);
  VisibleAsBefore(dc);
  SendWholeFrame(dc);
  ReleaseDC(ModuleLife.VisWindow, dc);
}

// Sends the window only what changed since the last present, and makes no
// call to the platform when no pixel did: a call costs more than finding the
// changes. The whole frame goes when what the window shows is unknown (after
// a paint), at another size (double size switched) and when its visible
// part changed (it was resized, hidden, covered or uncovered). The window's
// size is its own and its visible part is in the device context that the
// present takes anyway, so a frame asks the platform nothing else.
void PresentFrame(const FrameLock &) {
  const bool asShown = FrameCycle.ShownKnown && FrameCycle.FramePixels &&
                       Placement.WindowWidth == FrameCycle.ShownWidth &&
                       Placement.WindowHeight == FrameCycle.ShownHeight;
  const int32_t changes = asShown ? TakeChanges() : 0;
  if (asShown && changes == 0)
    return;
  HDC dc = GetDC(ModuleLife.VisWindow);
  if (VisibleAsBefore(dc) && asShown)
    for (int32_t i = 0; i < changes; ++i)
      CopyPartTo(dc, FrameCycle.Changes[i]);
  else
    SendWholeFrame(dc);
  ReleaseDC(ModuleLife.VisWindow, dc);
}
