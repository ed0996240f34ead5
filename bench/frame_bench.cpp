// Prints what a frame costs: the transform alone, a whole Analyzer frame
// while playing, a VU-Meter frame, and Init with its 35,000 logarithms.
//   wine build/bench/frame_bench.exe
#include "qzvis.h"

#include <cstdio>
#include <cstring>

namespace {

double Seconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

template <typename F> void Measure(const char *what, int runs, F &&f) {
  const double start = Seconds();
  for (int i = 0; i < runs; ++i)
    f(i);
  std::printf("%-34s %9.1f us\n", what, (Seconds() - start) / runs * 1e6);
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return message == WM_USER ? 1 : DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int main() {
  WNDCLASSA c = {};
  c.lpfnWndProc = HostProc;
  c.hInstance = GetModuleHandleA(nullptr);
  c.lpszClassName = "BenchHost";
  RegisterClassA(&c);
  HWND host = CreateWindowExA(0, "BenchHost", "", WS_POPUP, 100, 100, 275, 116, nullptr, nullptr,
                              c.hInstance, nullptr);

  InitTransform();
  Measure("transform of 512 points", 20000, [](int i) {
    for (int n = 1; n <= 512; ++n) {
      FftRe[n] = (n * 7 + i) % 255 - 127;
      FftIm[n] = 0;
    }
    Fft();
  });
  Measure("scale tables", 20, [](int) { BuildScaleTables(); });

  for (int index : {0, 1}) {
    winampVisModule *module = GetModule(index);
    module->hwndParent = host;
    module->hDllInstance = c.hInstance;
    const double start = Seconds();
    if (module->Init(module) != 0)
      return 1;
    std::printf("%-34s %9.1f us\n", index ? "VU-Meter Init" : "Analyzer Init",
                (Seconds() - start) * 1e6);
    HostPlaying = 1;
    Measure(index ? "VU-Meter frame" : "Analyzer frame, playing", 2000, [module](int i) {
      for (int n = 0; n < 576; ++n)
        module->waveformData[0][n] = module->waveformData[1][n] = uint8_t((n * 37 + i * 11) & 255);
      module->Render(module);
    });
    module->Quit(module);
  }
  DestroyWindow(host);
  return 0;
}
