// Configure and About dialogs.
#include "qzvis.h"

uint8_t DialogMode;

void ShowConfig(winampVisModule *, HWND) {}
void ShowAbout(winampVisModule *, HWND) {}
void ApplyMode(winampVisModule *) {}
INT_PTR CALLBACK ConfigDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
INT_PTR CALLBACK AboutDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
