// The screen: its pixels read back, its size and work area, and the user's
// mouse and keys.
#include "refhost.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8 // file names in UTF-8, as every path here
#include <stb_image_write.h>

// Copies the rectangle into a bitmap whose memory the program can read, then repacks it as RGB.
// The image is changed only after the copy has succeeded, so a failure leaves its old contents.
bool CaptureDC(HDC source, int x, int y, int width, int height, Image &image) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height; // top-down rows
  info.bmiHeader.biPlanes = 1;
  // With 32 bits a pixel the rows have no padding, so the loop below can run through all pixels
  // with one index.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HDC memory = CreateCompatibleDC(source);
  HBITMAP dib = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = memory && dib && bits;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, dib);
    ok = BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY) != 0;
    // GDI may queue drawing calls; flushing makes sure the copy has landed before the bits are
    // read directly.
    GdiFlush();
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(memory, old);
  }
  if (ok) {
    image.width = width;
    image.height = height;
    image.rgb.resize(size_t(width) * height * 3);
    const auto *bgrx = static_cast<const uint8_t *>(bits);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
      // The bitmap stores blue, green, red and an unused byte; the image keeps red first.
      image.rgb[i * 3] = bgrx[i * 4 + 2];
      image.rgb[i * 3 + 1] = bgrx[i * 4 + 1];
      image.rgb[i * 3 + 2] = bgrx[i * 4];
    }
  }
  if (dib)
    DeleteObject(dib);
  if (memory)
    DeleteDC(memory);
  return ok;
}

uint32_t PixelAt(const Image &image, int x, int y) {
  // The coordinates are not checked: both must lie inside the image.
  const uint8_t *p = &image.rgb[(size_t(y) * image.width + x) * 3];
  // Red ends up in the high byte: 255, 128, 0 gives 0xFF8000. A COLORREF has the opposite order.
  return uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
}

bool CaptureWindow(HWND window, Image &image) {
  RECT client;
  // A client rectangle starts at 0, 0, so right and bottom are its width and height. An empty one
  // is refused.
  if (!window || !GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0)
    return false;
  HDC source = GetDC(window);
  bool ok = source && CaptureDC(source, 0, 0, client.right, client.bottom, image);
  ReleaseDC(window, source);
  return ok;
}

bool CaptureScreen(const RECT &rect, Image &image) {
  if (rect.right <= rect.left || rect.bottom <= rect.top)
    return false;
  HDC screen = GetDC(nullptr);
  bool ok = screen && CaptureDC(screen, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, image);
  ReleaseDC(nullptr, screen);
  return ok;
}

bool SavePng(const Image &image, const char *path) {
  return image.width > 0 && image.height > 0 &&
         stbi_write_png(path, image.width, image.height, 3, image.rgb.data(), image.width * 3);
}

// ---- The screen -------------------------------------------------------------

HDESK UseResizableScreen(int width, int height) {
  static const wchar_t Name[] = L"refhost";
  // Wine makes a desktop named in this key a virtual one of the size given;
  // its display settings then offer the usual sizes up to the real screen's.
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  // For example "800x600": 7 characters, stored with the terminator as 16 bytes.
  const std::wstring size = std::to_wstring(width) + L"x" + std::to_wstring(height);
  const LONG written =
      RegSetValueExW(key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(size.c_str()),
                     DWORD((size.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  if (written != ERROR_SUCCESS)
    return nullptr;
  HDESK desktop = CreateDesktopW(Name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  // This fails if the thread already has windows or hooks, so the call belongs before the thread
  // creates any. On success the caller gets the open handle.
  if (desktop && !SetThreadDesktop(desktop)) {
    CloseDesktop(desktop);
    return nullptr;
  }
  return desktop;
}

bool SetScreenSize(int width, int height) {
  DEVMODEW mode = {};
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = DWORD(width);
  mode.dmPelsHeight = DWORD(height);
  // Only the fields flagged here are taken from the structure.
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL;
}

bool SetWorkArea(const RECT &work) {
  // The system call takes a pointer to non-const data, hence the copy.
  RECT area = work;
  return SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

// ---- Input ------------------------------------------------------------------

LRESULT SendMouse(HWND window, UINT message, int x, int y, WPARAM keys) {
  return SendMessageA(window, message, keys, MAKELPARAM(x, y));
}

LPARAM PostKey(HWND window, UINT message, WPARAM virtualKey) {
  // Bits 0 to 15 hold the repeat count, 1, and the scan code starts at bit 16. Enter, scan code
  // 0x1C, gives 0x001C0001.
  LPARAM lParam = 1 | LPARAM(MapVirtualKeyA(UINT(virtualKey), MAPVK_VK_TO_VSC)) << 16;
  // A release also sets bits 30 and 31, key was down and key is going up: 0xC01C0001 for Enter.
  if (message == WM_KEYUP)
    lParam |= LPARAM(3u << 30);
  PostMessageA(window, message, virtualKey, lParam);
  return lParam;
}
