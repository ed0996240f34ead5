// Settings file: "plugin.ini" next to the library, one section per module
// holding Mode and, for a free window, its position.
#include "mysysutl.h"
#include "qzvis.h"

namespace {

constexpr char IniFileName[] = "plugin.ini";
// Not the release's version: stored files name their sections with it.
constexpr char SectionPrefix[] = "QZVis 1.1 ";
constexpr size_t SectionSize = 21;
constexpr size_t ValueTextSize = 32;

// "QZVis 1.1 " and the record's description. The description comes from the
// record; one longer than the buffer's room is cut rather than written past
// its end.
void BuildSectionName(const winampVisModule *module, char (&section)[SectionSize]) {
  char *end = TextEnd(TextCopy(section, SectionPrefix));
  const char *description = module->description;
  char *const last = section + SectionSize - 1;
  while (end < last && *description)
    *end++ = *description++;
  *end = 0;
}

void WriteValue(const char *section, const char *key, int32_t value, const char *path) {
  char text[ValueTextSize];
  wsprintfA(text, "%d", value);
  WritePrivateProfileStringA(section, key, text, path);
}

} // namespace

// Keeps the directory of the library path in `path`, final backslash
// included, and puts "plugin.ini" after it; without a backslash the bare file
// name is left. A directory too long for the buffer yields false and an empty
// path: such a library keeps its settings in memory only.
bool IniPathFromLibraryPath(char (&path)[IniPathSize]) {
  char *cut = TextEnd(path);
  while (cut > path && cut[-1] != '\\')
    --cut;
  if ((cut - path) + sizeof IniFileName > IniPathSize) {
    path[0] = 0;
    return false;
  }
  *cut = 0;
  TextAppend(path, IniFileName);
  return true;
}

bool GetIniPath(const winampVisModule *module, char (&path)[IniPathSize]) {
  // A name that fills the whole buffer was cut short (and may lack its
  // terminator), so its directory is unknown: no path then, as for a failure.
  const DWORD length = GetModuleFileNameA(module->hDllInstance, path, IniPathSize);
  if (length == 0 || length >= IniPathSize) {
    path[0] = 0;
    return false;
  }
  return IniPathFromLibraryPath(path);
}

namespace {

// The module's file and section; false when the library's path gives no file.
bool LocateSection(const winampVisModule *module, char (&path)[IniPathSize],
                   char (&section)[SectionSize]) {
  if (!GetIniPath(module, path))
    return false;
  BuildSectionName(module, section);
  return true;
}

} // namespace

void LoadSettings(const winampVisModule *module) {
  char path[IniPathSize], section[SectionSize];
  if (!LocateSection(module, path, section))
    return;

  // A stored Mode that does not fit the byte is ignored; the default -1
  // lies outside the range, so a missing key keeps the current Mode too.
  const int32_t stored = static_cast<int32_t>(GetPrivateProfileIntA(section, "Mode", -1, path));
  if (stored >= 0 && stored <= 255)
    Mode = static_cast<uint8_t>(stored);
  if (Mode & ModeAttached)
    return; // a docked window's position comes from the host window

  WindowX = static_cast<int32_t>(GetPrivateProfileIntA(section, "X", WindowX, path));
  WindowY = static_cast<int32_t>(GetPrivateProfileIntA(section, "Y", WindowY, path));
}

void SaveSettings(const winampVisModule *module) {
  char path[IniPathSize], section[SectionSize];
  if (!LocateSection(module, path, section))
    return;

  WriteValue(section, "Mode", Mode, path);
  WriteValue(section, "X", WindowX, path);
  WriteValue(section, "Y", WindowY, path);
}
