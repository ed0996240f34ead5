// Host entry: the exported header, the two module records and the module getter.
#include "dialogs.h"
#include "entry_internal.h"
#include "module.h"
#include "render.h"

winampVisModule AnalyzerModule = {
    "Analyzer",   nullptr,    nullptr,        0,          0, 25, 25, 0, 2, {}, {},
    ConfigModule, InitModule, RenderAnalyzer, QuitModule, 0};

winampVisModule VUMeterModule = {
    "VU-Meter",   nullptr,    nullptr,       0,          0, 25, 25, 0, 2, {}, {},
    ConfigModule, InitModule, RenderVUMeter, QuitModule, 0};

winampVisHeader PluginHeader = {0x101, VariantDescription, GetModule};

// Every call sets ActiveModule, listing calls included. Init builds the
// module of the record it is handed and falls back on the last getter call
// only for a record that is neither module's.
winampVisModule *__cdecl GetModule(int32_t index) {
  switch (index) {
  case 0:
    ModuleLife.ActiveModule = Module::Analyzer;
    return &AnalyzerModule;
  case 1:
    ModuleLife.ActiveModule = Module::VUMeter;
    return &VUMeterModule;
  default:
    ModuleLife.ActiveModule = Module::None;
    return nullptr;
  }
}

void __cdecl ConfigModule(winampVisModule *module) { ShowConfig(module, module->hwndParent); }

// The only export (see vis_qz.def).
extern "C" winampVisHeader *__cdecl winampVisGetHeader() { return &PluginHeader; }
