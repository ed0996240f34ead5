// Docking, the size rule and the reachable place.
#include "placement.h"

#include <algorithm>

RECT LastHostRect = {0, 0, 0, 0};

namespace {

constexpr int32_t MarkerOffset = 26; // a marked host's docked window sits this far right
// A floating window that shows at least this much of itself, both ways, on a
// monitor's work area can still be grabbed and dragged back.
constexpr int32_t GrabStrip = 8;

} // namespace

int32_t SkinHeight() { return RunningModule == 2 ? VUMeterHeight : AnalyzerHeight; }

void ApplySizeRule() {
  WindowWidth = SkinWidth;
  WindowHeight = SkinHeight();
  if (DoubleSize) {
    WindowWidth *= 2;
    WindowHeight *= 2;
  }
}

bool MeasureHost(RECT &host) { return !IsIconic(HostWindow) && GetWindowRect(HostWindow, &host); }

void HostShownRect(RECT &host) {
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (IsIconic(HostWindow) && GetWindowPlacement(HostWindow, &placement))
    host = placement.rcNormalPosition;
  else
    GetWindowRect(HostWindow, &host);
}

void ApplyDocking(const RECT &host) {
  WindowX = host.left + (HostMarkerSeen ? MarkerOffset : 0);
  WindowY = (Mode & ModeAtTop) ? host.top - WindowHeight : host.bottom;
}

void MoveVisWindow() {
  if (OnWindowThread())
    MoveWindow(VisWindow, WindowX, WindowY, WindowWidth, WindowHeight, TRUE);
  else
    SetWindowPos(VisWindow, nullptr, WindowX, WindowY, WindowWidth, WindowHeight,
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

void KeepReachable() {
  // A place this far lies off every monitor; clamped, adding the size cannot overflow.
  constexpr int32_t FarAway = 1 << 30;
  const int32_t x = std::clamp(WindowX, -FarAway, FarAway);
  const int32_t y = std::clamp(WindowY, -FarAway, FarAway);
  const RECT window = {x, y, x + WindowWidth, y + WindowHeight};
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoA(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &monitor))
    return;
  const POINT place = ReachablePlace(window, monitor.rcWork);
  WindowX = place.x;
  WindowY = place.y;
}
