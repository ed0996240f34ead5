// Where the window goes and how large it is: docked directly above or below
// the host window, following it frame by frame, or floating where the user
// left it, within reach of the mouse.
#include "placement_internal.h"

#include <algorithm>

namespace {

constexpr int32_t DoubleSizeAbove = 400; // host widths above this double the window
constexpr int32_t MarkedHostOffset = 26; // a marked host's docked window sits this far right
// A floating window that shows at least this much of itself, both ways, on a
// monitor's work area can still be grabbed and dragged back.
constexpr int32_t GrabStrip = 8;

// Size rule: the skin's size, doubled when DoubleSize is set.
void ApplySizeRule() {
  Placement.WindowWidth = SkinWidth;
  Placement.WindowHeight = SkinHeight();
  if (Placement.DoubleSize) {
    Placement.WindowWidth *= 2;
    Placement.WindowHeight *= 2;
  }
}

// The host window's rectangle; false while it cannot be measured (it is
// gone) or is minimised, when its rectangle is the icon's: the docked window
// then stays where it was.
bool MeasureHost(RECT &host) {
  return !IsIconic(ModuleLife.HostWindow) && GetWindowRect(ModuleLife.HostWindow, &host);
}

// Where the host window shows: a minimised one's place once restored, in
// workspace coordinates, which are the screen's unless a task bar lies at the
// top or left.
void HostShownRect(RECT &host) {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (IsIconic(ModuleLife.HostWindow) && GetWindowPlacement(ModuleLife.HostWindow, &placement))
    host = placement.rcNormalPosition;
  else
    GetWindowRect(ModuleLife.HostWindow, &host);
}

// Directly above or below the host window, as `mode` says.
void ApplyDocking(const RECT &host, uint8_t mode) {
  Placement.WindowX = host.left + (ModuleLife.HostMarkerSeen ? MarkedHostOffset : 0);
  Placement.WindowY = (mode & ModeAtTop) ? host.top - Placement.WindowHeight : host.bottom;
}

} // namespace

int32_t SkinHeight() {
  return ModuleLife.StartedModule == Module::VUMeter ? VUMeterHeight : AnalyzerHeight;
}

bool PlaceNewWindow(const FrameLock &lock, uint8_t mode) {
  HostShownRect(Placement.LastHostRect);
  if (Placement.LastHostRect.right - Placement.LastHostRect.left > DoubleSizeAbove)
    Placement.DoubleSize = 1; // never cleared here: only a frame's FollowHost does
  ApplySizeRule();
  if (!(mode & ModeAttached)) {
    KeepReachable(lock);
    return false;
  }
  ApplyDocking(Placement.LastHostRect, mode);
  return true;
}

void FollowHost(const FrameLock &lock) {
  const uint8_t mode = Placement.Mode;
  RECT host;
  if (!MeasureHost(host))
    return;
  Placement.DoubleSize = host.right - host.left > DoubleSizeAbove;
  ApplySizeRule();
  if (!(mode & ModeAttached))
    return;
  const bool moved = host.left != Placement.LastHostRect.left ||
                     host.top != Placement.LastHostRect.top ||
                     host.bottom != Placement.LastHostRect.bottom;
  if (!moved && !Placement.RedockAsked)
    return;
  Placement.RedockAsked = false;
  ApplyDocking(host, mode);
  MoveVisWindow(lock);
  Placement.LastHostRect = host;
}

void PlaceForNewMode(const FrameLock &lock, uint8_t mode) {
  if (!(mode & ModeAttached))
    KeepReachable(lock); // a window let go where its host was may lie off every monitor
  Placement.RedockAsked = true;
}

void MoveVisWindow(const FrameLock &) {
  if (OnWindowThread())
    MoveWindow(ModuleLife.VisWindow, Placement.WindowX, Placement.WindowY, Placement.WindowWidth,
               Placement.WindowHeight, TRUE);
  else
    SetWindowPos(ModuleLife.VisWindow, nullptr, Placement.WindowX, Placement.WindowY,
                 Placement.WindowWidth, Placement.WindowHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}

POINT ReachablePlace(const RECT &window, const RECT &work) {
  const int32_t width = window.right - window.left, height = window.bottom - window.top;
  RECT shown;
  if (IntersectRect(&shown, &window, &work) && shown.right - shown.left >= GrabStrip &&
      shown.bottom - shown.top >= std::min(GrabStrip, height))
    return {window.left, window.top}; // stored files rely on the place staying as it is
  // Wholly inside the work area, at the edge nearest to where it was; its
  // left and top edges show when it is larger.
  return {std::max(std::min(window.left, work.right - width), work.left),
          std::max(std::min(window.top, work.bottom - height), work.top)};
}

void KeepReachable(const FrameLock &) {
  // A place this far lies off every monitor; clamped, adding the size cannot overflow.
  constexpr int32_t FarAway = 1 << 30;
  const int32_t x = std::clamp(Placement.WindowX, -FarAway, FarAway);
  const int32_t y = std::clamp(Placement.WindowY, -FarAway, FarAway);
  const RECT window = {x, y, x + Placement.WindowWidth, y + Placement.WindowHeight};
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoA(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &monitor))
    return;
  const POINT place = ReachablePlace(window, monitor.rcWork);
  Placement.WindowX = place.x;
  Placement.WindowY = place.y;
}
