// Paths of any name: UTF-8 to the platform's wide characters and back.
#include "refhost.h"

std::wstring WideFromUtf8(const std::string &utf8) {
  std::wstring wide(
      size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), int(wide.size()));
  return wide;
}

std::string Utf8FromWide(const std::wstring &wide) {
  std::string utf8(size_t(WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                              nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), int(utf8.size()),
                      nullptr, nullptr);
  return utf8;
}

std::string ProgramPath() {
  // Longer than MAX_PATH where the folder is deep: grown until the name fits.
  std::wstring path(MAX_PATH, L'\0');
  DWORD length;
  while ((length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()))) == path.size())
    path.resize(2 * path.size());
  path.resize(length);
  return Utf8FromWide(path);
}
