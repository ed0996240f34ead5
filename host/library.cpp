// The plug-in library: loaded, asked for its modules, and freed.
#include "host_internal.h"

// Fills `plugin` only once the DLL has loaded and its header has a module getter; every failure
// returns through Fail and leaves `plugin` as it was.
bool LoadPlugin(const char *path, Plugin &plugin, std::string *error) {
  // Without these flags Windows may answer a failed load with a message box, which would hold up
  // the host instead of returning an error.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE dll = LoadLibraryW(WideFromUtf8(path).c_str());
  if (!dll)
    return Fail(error, std::string("cannot load ") + path + " (error " +
                           std::to_string(GetLastError()) + ")");
  auto getHeader = reinterpret_cast<winampVisGetHeaderType>(
      reinterpret_cast<void *>(GetProcAddress(dll, "winampVisGetHeader")));
  winampVisHeader *header = getHeader ? getHeader() : nullptr;
  if (!header || !header->getModule) {
    FreeLibrary(dll);
    return Fail(error, std::string(path) + (getHeader ? ": header without a module getter"
                                                      : ": no winampVisGetHeader export"));
  }
  plugin.dll = dll;
  plugin.header = header;
  plugin.path = path;
  return true;
}

void UnloadPlugin(Plugin &plugin) {
  if (plugin.dll)
    FreeLibrary(plugin.dll);
  plugin = Plugin{};
}

std::vector<ModuleInfo> ListModules(const Plugin &plugin) {
  std::vector<ModuleInfo> modules;
  // The first null ends the list; the bound ends it at index 63 for a getter that never returns
  // null.
  for (int i = 0; i < 64; ++i) {
    winampVisModule *module = plugin.header->getModule(i);
    if (!module)
      break;
    modules.push_back({i, module->description ? module->description : "(no description)"});
  }
  return modules;
}

void ListAgain(Host &host) {
  Plugin second;
  // For a DLL that is already loaded, this raises its reference count, and UnloadPlugin lowers it
  // again.
  if (!LoadPlugin(host.pluginPath.c_str(), second, nullptr))
    return;
  ListModules(second);
  UnloadPlugin(second);
}
