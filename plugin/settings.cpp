// Settings file: "plugin.ini" next to the library, one section per module
// holding Mode and, for a free window, its position. The paths are taken and
// used in wide characters: a folder named outside the system's code page
// would come back from the 8-bit calls with its letters replaced, and so name
// no file or, worse, another installation's.
//
// Each profile call reads the whole file and writes it anew, and players
// that share a Plugins folder share the file. So every read and write of it
// holds a lock that all processes find by the file's name; see
// SettingsLockName and SettingsFileLock below.
#include "settings_internal.h"
#include "text.h"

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

// FNV-1a, 64 bits, over the text's UTF-16 bytes, low byte first.
uint64_t TextHash(const wchar_t *text) {
  constexpr uint64_t Prime = 1099511628211ull;
  uint64_t hash = 14695981039346656037ull;
  for (; *text; ++text) {
    hash = (hash ^ (*text & 0xFF)) * Prime;
    hash = (hash ^ (*text >> 8)) * Prime;
  }
  return hash;
}

// The file name's place in `path`: after its last backslash, else its start.
wchar_t *FileNameIn(wchar_t *path) {
  wchar_t *name = path + lstrlenW(path);
  while (name > path && name[-1] != L'\\')
    --name;
  return name;
}

// How long a read or write waits for another process's. Theirs takes a few
// milliseconds; a process that hangs holding the lock must not hang the
// player's stop, so after this the file is used without the lock, as before
// there was one. A second leaves room for a slow disk and stays within what
// Quit may already take (it waits as long for the window's thread).
constexpr DWORD SettingsLockWaitMs = 1000;

constexpr wchar_t SettingsLockPrefix[] = L"Local\\vis_qz plugin.ini ";
// The prefix, 16 hexadecimal digits and the terminator.
static_assert(sizeof SettingsLockPrefix / sizeof(wchar_t) + 16 <= SettingsLockNameSize);

// Held from construction to destruction. The lock is ours also when its last
// owner died holding it (WAIT_ABANDONED): a write of that process may be cut
// short, but the profile calls read whatever the file holds. Without a name,
// without a mutex or after the wait the file is used unguarded.
struct SettingsFileLock {
  explicit SettingsFileLock(const wchar_t *path) {
    wchar_t name[SettingsLockNameSize];
    if (!SettingsLockName(path, name) || !(mutex = CreateMutexW(nullptr, FALSE, name)))
      return;
    const DWORD waited = WaitForSingleObject(mutex, SettingsLockWaitMs);
    owned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  ~SettingsFileLock() {
    if (owned)
      ReleaseMutex(mutex);
    if (mutex)
      CloseHandle(mutex);
  }
  SettingsFileLock(const SettingsFileLock &) = delete;
  SettingsFileLock &operator=(const SettingsFileLock &) = delete;
  HANDLE mutex = nullptr;
  bool owned = false;
};

} // namespace

// A player reaches its folder by whatever path it loaded the library with:
// relative parts, a short (8.3) name, other capitals. The name is made from
// one form of the path: the full path, its folder in the long form (the file
// itself may not exist yet), all in capitals. An object's name may hold no
// backslash after its namespace and at most MAX_PATH characters, so the name
// is a fixed prefix and a 64-bit hash of that form, in the session's
// namespace: the players of one user's desktop share the folder. A long form
// that does not fit the buffer leaves the full path as it was.
bool SettingsLockName(const wchar_t *path, wchar_t (&name)[SettingsLockNameSize]) {
  wchar_t full[IniPathSize], form[IniPathSize];
  const DWORD length = GetFullPathNameW(path, IniPathSize, full, nullptr);
  if (length == 0 || length >= IniPathSize)
    return false;
  wchar_t *file = FileNameIn(full);
  const wchar_t first = *file;
  *file = 0;
  const DWORD folder = GetLongPathNameW(full, form, IniPathSize);
  *file = first;
  if (folder == 0 || folder + lstrlenW(file) >= IniPathSize)
    lstrcpyW(form, full);
  else
    lstrcpyW(form + folder, file);
  CharUpperBuffW(form, lstrlenW(form));
  const uint64_t hash = TextHash(form);
  wsprintfW(name, L"%s%08lX%08lX", SettingsLockPrefix, static_cast<unsigned long>(hash >> 32),
            static_cast<unsigned long>(hash));
  return true;
}

// Keeps the directory of the library path in `path`, final backslash
// included, and puts "plugin.ini" after it; without a backslash the bare file
// name is left. A directory too long for the buffer yields false and an empty
// path: such a library keeps its settings in memory only.
bool IniPathFromLibraryPath(wchar_t (&path)[IniPathSize]) {
  wchar_t *cut = FileNameIn(path);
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

void ReadSettings(const winampVisModule *module, StoredSettings &stored) {
  wchar_t path[IniPathSize], section[SectionSize];
  if (!LocateSection(module, path, section))
    return;
  // Also for reading: a read while another process rewrites the file could
  // find its sections missing, and the defaults taken then would be stored
  // over the user's settings at Quit.
  const SettingsFileLock lock(path);

  // The default -1 lies outside the byte's range, so a missing key keeps the
  // Mode too.
  const int32_t mode = static_cast<int32_t>(GetPrivateProfileIntW(section, L"Mode", -1, path));
  if (mode >= 0 && mode <= 255)
    stored.Mode = static_cast<uint8_t>(mode);
  stored.WindowX = static_cast<int32_t>(GetPrivateProfileIntW(section, L"X", stored.WindowX, path));
  stored.WindowY = static_cast<int32_t>(GetPrivateProfileIntW(section, L"Y", stored.WindowY, path));
}

void WriteSettings(const winampVisModule *module, const StoredSettings &stored) {
  wchar_t path[IniPathSize], section[SectionSize];
  if (!LocateSection(module, path, section))
    return;
  const SettingsFileLock lock(path);

  WriteValue(section, L"Mode", stored.Mode, path);
  WriteValue(section, L"X", stored.WindowX, path);
  WriteValue(section, L"Y", stored.WindowY, path);
}

void LoadSettings(const winampVisModule *module) {
  StoredSettings stored = {Placement.Mode, Placement.WindowX, Placement.WindowY};
  ReadSettings(module, stored);
  Placement.Mode = stored.Mode;
  if (stored.Mode & ModeAttached)
    return; // a docked window's position comes from the host window
  Placement.WindowX = stored.WindowX;
  Placement.WindowY = stored.WindowY;
}

void SaveSettings(const winampVisModule *module) {
  WriteSettings(module, {Placement.Mode, Placement.WindowX, Placement.WindowY});
}
