// The frame cycle: the lock that frames, paints and Quit share, the two
// memory surfaces, and the frame's begin and its present to the window.
#include "frame_internal.h"
#include "placement.h"
#include "resource.h"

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

void ForgetChanges() {
  FrameCycle.ChangedLeft.fill(SkinWidth);
  FrameCycle.ChangedRight.fill(0);
}

// The background colour as a pixel of the frame.
uint32_t BackgroundPixel() {
  return GetRValue(BackgroundColour) << 16 | GetGValue(BackgroundColour) << 8 |
         GetBValue(BackgroundColour);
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

} // namespace

void CopyFrameTo(HDC target) {
  const int32_t scale = Placement.DoubleSize ? 2 : 1;
  CopyPartTo(target, {0, 0, Placement.WindowWidth / scale, Placement.WindowHeight / scale});
}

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
  if (!FrameKeepsPicture())
    BitBlt(FrameCycle.FrameDC, 0, 0, Placement.WindowWidth, Placement.WindowHeight,
           FrameCycle.SkinDC, 0, 0, SRCCOPY);
}

bool FrameKeepsPicture() { return FrameCycle.FramePixels != nullptr; }

// In the frame's own pixels, each pixel is written only where it changes, so
// that the rectangles of a present are those of the pixels that changed.
void PaintFramePart(int32_t left, int32_t top, int32_t right, int32_t bottom, bool lit) {
  // Clipped to the frame, as the platform's fill would be.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, SkinWidth);
  bottom = std::min(bottom, FrameCycle.FrameRows);
  if (right <= left || bottom <= top)
    return; // the platform's fill is not trusted to paint nothing here
  if (!FrameCycle.FramePixels) {
    const RECT r = {left, top, right, bottom};
    if (lit)
      BitBlt(FrameCycle.FrameDC, left, top, right - left, bottom - top, FrameCycle.SkinDC, left,
             top, SRCCOPY);
    else
      FillRect(FrameCycle.FrameDC, &r, FrameCycle.BackgroundBrush);
    return;
  }
  const uint32_t background = BackgroundPixel();
  for (int32_t y = top; y < bottom; ++y) {
    uint32_t *const row = FrameCycle.FramePixels + y * SkinWidth;
    const uint32_t *const skin = FrameCycle.SkinPixels.data() + y * SkinWidth;
    int32_t first = right, end = left;
    for (int32_t x = left; x < right; ++x)
      if (const uint32_t pixel = lit ? skin[x] : background; row[x] != pixel) {
        row[x] = pixel;
        first = std::min(first, x);
        end = x + 1;
      }
    if (first < end) {
      FrameCycle.ChangedLeft[y] = std::min(FrameCycle.ChangedLeft[y], first);
      FrameCycle.ChangedRight[y] = std::max(FrameCycle.ChangedRight[y], end);
    }
  }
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
  FrameCycle.ShownWidth = Placement.WindowWidth;
  FrameCycle.ShownHeight = Placement.WindowHeight;
}

// Takes the changes since the last present: each run of changed rows (less
// than RunGap rows apart) as one rectangle of Changes over the columns that
// changed in it. Returns the number of rectangles.
int32_t TakeChanges() {
  int32_t count = 0;
  int32_t top = -1, bottom = 0, left = SkinWidth, right = 0; // the run so far
  for (int32_t y = 0; y < FrameCycle.FrameRows; ++y) {
    const int32_t first = FrameCycle.ChangedLeft[y], end = FrameCycle.ChangedRight[y];
    if (end <= first)
      continue;
    FrameCycle.ChangedLeft[y] = SkinWidth;
    FrameCycle.ChangedRight[y] = 0;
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
  ForgetChanges(); // the window gets all of them
  HDC dc = GetDC(ModuleLife.VisWindow);
  VisibleAsBefore(dc);
  SendWholeFrame(dc);
  ReleaseDC(ModuleLife.VisWindow, dc);
}

// Sends the window only what changed since the last present, as the
// renderers noted it, and makes no call to the platform when no pixel
// changed. The whole frame goes when what the window shows is unknown (after
// a paint), at another size (double size switched) and when its visible
// part changed (it was resized, hidden, covered or uncovered). The window's
// size is its own and its visible part is in the device context that the
// present takes anyway, so a frame asks the platform nothing else.
void PresentFrame(const FrameLock &) {
  const int32_t changes = TakeChanges(); // whatever goes, the window gets them
  const bool asShown = FrameCycle.ShownKnown && FrameCycle.FramePixels &&
                       Placement.WindowWidth == FrameCycle.ShownWidth &&
                       Placement.WindowHeight == FrameCycle.ShownHeight;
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
