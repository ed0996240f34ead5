// Settings file: "plugin.ini" next to the library, one section per module
// holding Mode and, for a free window, its position. The paths are taken and
// used in wide characters: a folder named outside the system's code page
// would come back from the 8-bit calls with its letters replaced, and so name
// no file or, worse, another installation's.
#include "settings.h"
#include "mysysutl.h"

std::atomic<uint8_t> Mode{ModeAttached};

namespace {

constexpr wchar_t IniFileName[] = L"plugin.ini";
constexpr size_t IniFileNameSize = sizeof IniFileName / sizeof IniFileName[0];
// Not the release's version: stored files name their sections with it.
constexpr char SectionPrefix[] = "QZVis 1.1 ";
constexpr size_t SectionSize = 21;
constexpr size_t ValueTextSize = 32;

// "QZVis 1.1 " and the record's description, in the code page the 8-bit
// profile calls would use, so that the file's section names stay the same
// bytes. The description comes from the record; one longer than the
// buffer's room is cut rather than written past its end.
void BuildSectionName(const winampVisModule *module, wchar_t (&wide)[SectionSize]) {
  char section[SectionSize];
  char *end = TextEnd(TextCopy(section, SectionPrefix));
  const char *description = module->description;
  char *const last = section + SectionSize - 1;
  while (end < last && *description)
    *end++ = *description++;
  *end = 0;
  if (!MultiByteToWideChar(CP_ACP, 0, section, -1, wide, SectionSize))
    wide[0] = 0;
}

void WriteValue(const wchar_t *section, const wchar_t *key, int32_t value, const wchar_t *path) {
  wchar_t text[ValueTextSize];
  wsprintfW(text, L"%d", value);
  WritePrivateProfileStringW(section, key, text, path);
}

} // namespace

// Keeps the directory of the library path in `path`, final backslash
// included, and puts "plugin.ini" after it; without a backslash the bare file
// name is left. A directory too long for the buffer yields false and an empty
// path: such a library keeps its settings in memory only.
bool IniPathFromLibraryPath(wchar_t (&path)[IniPathSize]) {
  wchar_t *cut = path + lstrlenW(path);
  while (cut > path && cut[-1] != L'\\')
    --cut;
  if (size_t(cut - path) + IniFileNameSize > IniPathSize) {
    path[0] = 0;
    return false;
  }
  lstrcpyW(cut, IniFileName);
  return true;
}

bool GetIniPath(const winampVisModule *module, wchar_t (&path)[IniPathSize]) {
  // A name that fills the whole buffer was cut short (and may lack its
  // terminator), so its directory is unknown: no path then, as for a failure.
  const DWORD length = GetModuleFileNameW(module->hDllInstance, path, IniPathSize);
  if (length == 0 || length >= IniPathSize) {
    path[0] = 0;
    return false;
  }
  return IniPathFromLibraryPath(path);
}

namespace {

// The module's file and section; false when the library's path gives no file.
bool LocateSection(const winampVisModule *module, wchar_t (&path)[IniPathSize],
                   wchar_t (&section)[SectionSize]) {
  if (!GetIniPath(module, path))
    return false;
  BuildSectionName(module, section);
  return true;
}

} // namespace

void LoadSettings(const winampVisModule *module) {
  wchar_t path[IniPathSize], section[SectionSize];
  if (!LocateSection(module, path, section))
    return;

  // A stored Mode that does not fit the byte is ignored; the default -1
  // lies outside the range, so a missing key keeps the current Mode too.
  const int32_t stored = static_cast<int32_t>(GetPrivateProfileIntW(section, L"Mode", -1, path));
  if (stored >= 0 && stored <= 255)
    Mode = static_cast<uint8_t>(stored);
  if (Mode & ModeAttached)
    return; // a docked window's position comes from the host window

  WindowX = static_cast<int32_t>(GetPrivateProfileIntW(section, L"X", WindowX, path));
  WindowY = static_cast<int32_t>(GetPrivateProfileIntW(section, L"Y", WindowY, path));
}

void SaveSettings(const winampVisModule *module) {
  wchar_t path[IniPathSize], section[SectionSize];
  if (!LocateSection(module, path, section))
    return;

  WriteValue(section, L"Mode", Mode, path);
  WriteValue(section, L"X", WindowX, path);
  WriteValue(section, L"Y", WindowY, path);
}
