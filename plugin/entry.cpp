// Host entry: the exported header, the two module records, the module getter
// and the state shared across the plug-in.
#include "qzvis.h"

winampVisModule AnalyzerModule = {
    "Analyzer",   nullptr,    nullptr,        0,          0, 25, 25, 0, 2, {}, {},
    ConfigModule, InitModule, RenderAnalyzer, QuitModule, 0};

winampVisModule VUMeterModule = {
    "VU-Meter",   nullptr,    nullptr,       0,          0, 25, 25, 0, 2, {}, {},
    ConfigModule, InitModule, RenderVUMeter, QuitModule, 0};

winampVisHeader PluginHeader = {0x101, VariantDescription, GetModule};

std::atomic<uint8_t> ActiveModule{0};
uint8_t RunningModule = 0;
HWND HostWindow = nullptr;
uint8_t HostMarkerSeen = 0;
std::atomic<uint8_t> HostPlaying{0};

std::atomic<uint8_t> ModuleRunning{0};
std::atomic<DWORD> WindowThread{0};
std::atomic<HWND> VisWindow{nullptr};
int32_t WindowX = 0, WindowY = 0, WindowWidth = 0, WindowHeight = 0;
uint8_t DoubleSize = 0;
RECT LastHostRect = {0, 0, 0, 0};
std::atomic<uint8_t> Mode{ModeAttached};

uint8_t Dragging = 0;
std::atomic<uint8_t> DisplayFlags{ShowLevelBars | ShowSpectrum};
HMENU PopupMenu = nullptr;
std::atomic<uint8_t> ModuleHasRun{0};

HDC FrameDC = nullptr, SkinDC = nullptr;
HBITMAP SkinBitmap = nullptr, SkinCopyBitmap = nullptr;
HBRUSH BackgroundBrush = nullptr;

const char WindowClassName[] = "QZAmpVis";

// Every call sets ActiveModule, listing calls included. Init builds the
// module of the record it is handed and falls back on the last getter call
// only for a record that is neither module's.
winampVisModule *__cdecl GetModule(int32_t index) {
  switch (index) {
  case 0:
    ActiveModule = 1;
    return &AnalyzerModule;
  case 1:
    ActiveModule = 2;
    return &VUMeterModule;
  default:
    ActiveModule = 0;
    return nullptr;
  }
}

// A player may list the modules first and start one of them later, from the
// record it kept, and may list them again while one runs: the record decides.
uint8_t ModuleOfRecord(const winampVisModule *module) {
  if (module->Render == RenderAnalyzer)
    return 1;
  if (module->Render == RenderVUMeter)
    return 2;
  return ActiveModule;
}

void __cdecl ConfigModule(winampVisModule *module) { ShowConfig(module, module->hwndParent); }

// The only export (see vis_qz.def).
extern "C" winampVisHeader *__cdecl winampVisGetHeader() { return &PluginHeader; }
