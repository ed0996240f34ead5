// Window and frame cycle.
#include "qzvis.h"

int32_t __cdecl InitModule(winampVisModule *) { return 1; }
void __cdecl QuitModule(winampVisModule *) {}
void BeginFrame() {}
void PresentFrame() {}
LRESULT CALLBACK VisWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, message, wParam, lParam);
}
