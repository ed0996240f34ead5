// The frame cycle: the lock that frames, paints and Quit share, the two
// memory surfaces, and the frame's begin and its present to the window.
#include "frame_internal.h"
#include "placement.h"
#include "resource.h"

#include <algorithm>
#include <array>

namespace {

// The critical section that FrameLock holds: frames may come from any
// thread. Made when the library is loaded, before any entry can run.
struct CriticalSection {
  CRITICAL_SECTION section;
  CriticalSection() { InitializeCriticalSection(&section); }
  ~CriticalSection() { DeleteCriticalSection(&section); }
} FrameLockSection;

} // namespace

HDC SkinDC = nullptr;
HBITMAP SkinBitmap = nullptr, SkinCopyBitmap = nullptr, FrameBitmap = nullptr;

FrameLock::FrameLock(Kind kind)
    : held(kind == Wait ? (EnterCriticalSection(&FrameLockSection.section), true)
                        : TryEnterCriticalSection(&FrameLockSection.section) != 0) {}

FrameLock::~FrameLock() {
  if (held)
    LeaveCriticalSection(&FrameLockSection.section);
}

namespace {

// What the two memory surfaces held when they were made; put back before
// they are deleted. Init, and Quit under the lock.
HGDIOBJ FrameOldBitmap = nullptr, FrameOldBrush = nullptr, SkinOldBitmap = nullptr;
// What the window shows: the frame as PresentFrame last sent it, with the
// changes since noted in ChangedLeft and ChangedRight, and the sizes it was
// sent at; unknown while ShownKnown is clear. Written by PresentFrame and
// cleared by the paint handler and Init, all under FrameLock.
bool ShownKnown = false;
int32_t ShownWidth = 0, ShownHeight = 0;
// The lit skin's pixels, from which the renderers light the parts of a frame
// that has pixels of its own: a copy in memory, where the platform's copy
// would take a call and a flush. Made by Init.
std::array<uint32_t, SkinWidth * AnalyzerHeight> SkinPixels;
// What the renderers changed in each row of the frame since the last present:
// columns ChangedLeft to ChangedRight - 1, none where ChangedRight is not
// above ChangedLeft. The renderers say what they paint, so no present
// searches the frame for it. Written by PaintFramePart and the presents, and
// reset by Init, under FrameLock.
std::array<int32_t, AnalyzerHeight> ChangedLeft, ChangedRight;
// Changed rows fewer than this many unchanged rows apart go in one rectangle:
// a call to the platform costs more than copying that many rows.
constexpr int32_t RunGap = 8;
// The rectangles that changed, of one present.
std::array<RECT, AnalyzerHeight / (RunGap + 1) + 1> Changes;
// The window's visible part at the last present, as its device context gave
// it: the kind of region (none, one rectangle, or more) and its bounding box
// in client pixels. Written by PresentFrame under FrameLock.
int ShownClipKind = ERROR;
RECT ShownClipBox = {};

void ForgetChanges() {
  ChangedLeft.fill(SkinWidth);
  ChangedRight.fill(0);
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
  if (DoubleSize)
    StretchBlt(target, 2 * r.left, 2 * r.top, 2 * width, 2 * height, FrameDC, r.left, r.top, width,
               height, SRCCOPY);
  else
    BitBlt(target, r.left, r.top, width, height, FrameDC, r.left, r.top, SRCCOPY);
}

// The frame's own pixels, with the skin copied in: 32 bits each, top row
// first, so that a rectangle is a run of whole words in each of its rows.
void BuildFrameBitmap() {
  FrameRows = SkinHeight();
  BITMAPINFO format = {};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = SkinWidth;
  format.bmiHeader.biHeight = -FrameRows; // negative: top-down
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void *pixels = nullptr;
  FrameBitmap = CreateDIBSection(FrameDC, &format, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!FrameBitmap)
    return;
  FramePixels = static_cast<uint32_t *>(pixels);
  GetDIBits(FrameDC, SkinBitmap, 0, FrameRows, FramePixels, &format, DIB_RGB_COLORS);
  std::copy(FramePixels, FramePixels + FrameRows * SkinWidth, SkinPixels.begin());
}

} // namespace

void CopyFrameTo(HDC target) {
  const int32_t scale = DoubleSize ? 2 : 1;
  CopyPartTo(target, {0, 0, WindowWidth / scale, WindowHeight / scale});
}

void BuildSurfaces(winampVisModule *module) {
  SkinBitmap = LoadBitmapA(module->hDllInstance,
                           RunningModule == Module::VUMeter ? VIS_VUMETER_SKIN : VIS_ANALYZER_SKIN);

  FrameDC = CreateCompatibleDC(nullptr);
  BuildFrameBitmap();
  ShownKnown = false; // a new window shows nothing presented yet
  ForgetChanges();
  FrameOldBitmap = SelectObject(FrameDC, FrameBitmap ? FrameBitmap : SkinBitmap);
  SkinDC = CreateCompatibleDC(FrameDC);
  // Made only now that FrameDC holds its bitmap: a bitmap compatible with a
  // fresh memory context would be monochrome.
  SkinCopyBitmap = CreateCompatibleBitmap(FrameDC, WindowWidth, WindowHeight);
  SkinOldBitmap = SelectObject(SkinDC, SkinCopyBitmap);
  BitBlt(SkinDC, 0, 0, WindowWidth, WindowHeight, FrameDC, 0, 0, SRCCOPY);
  BackgroundBrush = CreateSolidBrush(BackgroundColour);
  FrameOldBrush = SelectObject(FrameDC, BackgroundBrush);
  BitBlt(FrameDC, 0, 0, WindowWidth, WindowHeight, SkinDC, 0, 0, SRCCOPY);
  GdiFlush(); // the renderers write the pixels directly next
}

void ReleaseSurfaces() {
  SelectObject(SkinDC, SkinOldBitmap);
  DeleteObject(SkinCopyBitmap);
  DeleteDC(SkinDC);
  SelectObject(FrameDC, FrameOldBitmap);
  DeleteObject(FrameBitmap);
  DeleteObject(SkinBitmap);
  SelectObject(FrameDC, FrameOldBrush);
  DeleteDC(FrameDC);
  DeleteObject(BackgroundBrush);
  SkinDC = FrameDC = nullptr;
  FrameBitmap = SkinCopyBitmap = SkinBitmap = nullptr;
  FramePixels = nullptr;
  BackgroundBrush = nullptr;
  SkinOldBitmap = FrameOldBitmap = FrameOldBrush = nullptr;
}

void PaintWholeFrame(HDC dc) {
  if (const FrameLock lock(FrameLock::Wait); ModuleRunning) {
    CopyFrameTo(dc);
    ShownKnown = false;
  }
}

bool FrameMayDraw(const FrameLock &lock) { return lock && ModuleRunning && VisWindow; }

void BeginFrame() {
  FollowHost(); // also where the host window is gone: the frame is still composed and presented
  if (!FrameKeepsPicture())
    BitBlt(FrameDC, 0, 0, WindowWidth, WindowHeight, SkinDC, 0, 0, SRCCOPY);
}

bool FrameKeepsPicture() { return FramePixels != nullptr; }

// In the frame's own pixels, each pixel is written only where it changes, so
// that the rectangles of a present are those of the pixels that changed.
void PaintFramePart(int32_t left, int32_t top, int32_t right, int32_t bottom, bool lit) {
  // Clipped to the frame, as the platform's fill would be.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, SkinWidth);
  bottom = std::min(bottom, FrameRows);
  if (right <= left || bottom <= top)
    return; // the platform's fill is not trusted to paint nothing here
  if (!FramePixels) {
    const RECT r = {left, top, right, bottom};
    if (lit)
      BitBlt(FrameDC, left, top, right - left, bottom - top, SkinDC, left, top, SRCCOPY);
    else
      FillRect(FrameDC, &r, BackgroundBrush);
    return;
  }
  const uint32_t background = BackgroundPixel();
  for (int32_t y = top; y < bottom; ++y) {
    uint32_t *const row = FramePixels + y * SkinWidth;
    const uint32_t *const skin = SkinPixels.data() + y * SkinWidth;
    int32_t first = right, end = left;
    for (int32_t x = left; x < right; ++x)
      if (const uint32_t pixel = lit ? skin[x] : background; row[x] != pixel) {
        row[x] = pixel;
        first = std::min(first, x);
        end = x + 1;
      }
    if (first < end) {
      ChangedLeft[y] = std::min(ChangedLeft[y], first);
      ChangedRight[y] = std::max(ChangedRight[y], end);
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
  const bool same = (kind == SIMPLEREGION || kind == NULLREGION) && kind == ShownClipKind &&
                    box.left == ShownClipBox.left && box.top == ShownClipBox.top &&
                    box.right == ShownClipBox.right && box.bottom == ShownClipBox.bottom;
  ShownClipKind = kind;
  ShownClipBox = box;
  return same;
}

// The whole frame to the window; what it shows is known afterwards when the
// frame has pixels of its own.
void SendWholeFrame(HDC dc) {
  CopyFrameTo(dc);
  ShownKnown = FramePixels != nullptr;
  ShownWidth = WindowWidth;
  ShownHeight = WindowHeight;
}

// Takes the changes since the last present: each run of changed rows (less
// than RunGap rows apart) as one rectangle of Changes over the columns that
// changed in it. Returns the number of rectangles.
int32_t TakeChanges() {
  int32_t count = 0;
  int32_t top = -1, bottom = 0, left = SkinWidth, right = 0; // the run so far
  for (int32_t y = 0; y < FrameRows; ++y) {
    const int32_t first = ChangedLeft[y], end = ChangedRight[y];
    if (end <= first)
      continue;
    ChangedLeft[y] = SkinWidth;
    ChangedRight[y] = 0;
    if (top >= 0 && y - bottom >= RunGap) {
      Changes[count++] = {left, top, right, bottom};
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
    Changes[count++] = {left, top, right, bottom};
  return count;
}

} // namespace

void PresentWholeFrame() {
  ForgetChanges(); // the window gets all of them
  HDC dc = GetDC(VisWindow);
  VisibleAsBefore(dc);
  SendWholeFrame(dc);
  ReleaseDC(VisWindow, dc);
}

// Sends the window only what changed since the last present, as the
// renderers noted it, and makes no call to the platform when no pixel
// changed. The whole frame goes when what the window shows is unknown (after
// a paint), at another size (double size switched) and when its visible
// part changed (it was resized, hidden, covered or uncovered). The window's
// size is its own and its visible part is in the device context that the
// present takes anyway, so a frame asks the platform nothing else.
void PresentFrame() {
  const int32_t changes = TakeChanges(); // whatever goes, the window gets them
  const bool asShown =
      ShownKnown && FramePixels && WindowWidth == ShownWidth && WindowHeight == ShownHeight;
  if (asShown && changes == 0)
    return;
  HDC dc = GetDC(VisWindow);
  if (VisibleAsBefore(dc) && asShown)
    for (int32_t i = 0; i < changes; ++i)
      CopyPartTo(dc, Changes[i]);
  else
    SendWholeFrame(dc);
  ReleaseDC(VisWindow, dc);
}
