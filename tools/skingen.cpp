// Skin picture generator, run on the build machine: writes the fully lit
// Analyzer and VU-Meter pictures of one build as 24-bit BMP files. Compiled
// once per build with that build's variant.h and the skin contract, so the
// pictures always match the geometry and background colour the plug-in uses:
// every bar and segment pixel is lit, every gap pixel is the background.
//
//   skingen <output folder>
#include "skin.h"
#include "variant.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
};

constexpr int Width = SkinWidth;
constexpr Rgb Background = {VARIANT_BACKGROUND_RGB};
#define VARIANT_COLOUR(r, g, b)                                                                    \
  Rgb { r, g, b }
constexpr Rgb BarColours[] = {VARIANT_BAR_COLOURS};
constexpr Rgb LevelColours[] = {VARIANT_LEVEL_COLOURS};
constexpr Rgb BezelColours[] = {VARIANT_BEZEL_COLOURS};
static_assert(std::size(BezelColours) <= 2, "a bezel of one colour, or two woven together");

struct Picture {
  int height;
  std::vector<Rgb> pixels;
  explicit Picture(int h) : height(h), pixels(size_t(Width) * h) {}
  static_assert(sizeof(Rgb) == 3, "rows of packed RGB, as the BMP writer takes them");
  Rgb &at(int x, int y) { return pixels[size_t(y) * Width + x]; }
  void fill(int left, int top, int right, int bottom, Rgb c) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        at(x, y) = c;
  }
};

uint8_t Mix(int a, int b, double t) { return uint8_t(a + (b - a) * t + 0.5); }
Rgb Blend(Rgb a, Rgb b, double t) { return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)}; }

// The colour at t (0 to 1) of colours spread evenly from t = 0 to t = 1.
template <size_t N> Rgb Gradient(const Rgb (&colours)[N], double t) {
  if constexpr (N == 1) {
    return colours[0];
  } else {
    const double p = t * (N - 1);
    const int i = p >= N - 1 ? int(N) - 2 : int(p);
    return Blend(colours[i], colours[i + 1], p - i);
  }
}

// Colour of a lit spectrum pixel at row offset t (0 top, 1 bottom).
Rgb BarColour(double t) { return Gradient(BarColours, t); }

// Colour of a lit level pixel, d = distance from the middle (0) to the outer end (1).
Rgb LevelColour(double d) { return Gradient(LevelColours, d); }

// Bezel around the display panel, of one colour or of two woven together.
void DrawFrame(Picture &p) {
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < Width; ++x) {
      Rgb c = BezelColours[0];
      if (std::size(BezelColours) == 2 && (x * 7 + y * 13) % 5 >= 2)
        c = BezelColours[std::size(BezelColours) - 1];
      if (x == 0 || y == 0)
        c = Blend(c, {255, 255, 255}, 0.5);
      if (x == Width - 1 || y == p.height - 1)
        c = Blend(c, {0, 0, 0}, 0.5);
      p.at(x, y) = c;
    }
  p.fill(4, 3, Width - 4, p.height - 3, Background);
}

void DrawLevelBars(Picture &p, int top, int bottom) {
  for (int y = top; y < bottom; ++y) {
    for (int x = LeftLevelLeft; x < LeftLevelRight; ++x)
      p.at(x, y) = LevelColour((LeftLevelInner - x) / 128.0);
    for (int x = RightLevelLeft; x < RightLevelRight; ++x)
      p.at(x, y) = LevelColour((x - RightLevelInner) / 128.0);
  }
}

Picture Analyzer() {
  Picture p(AnalyzerHeight);
  DrawFrame(p);
  for (int r = 0; r < BarRows; ++r) {
    const int y = VARIANT_BAR_AREA_TOP + r;
    const Rgb c = BarColour(r / double(BarRows - 1));
    p.fill(WideBarLeft, y, WideBarRight, y + 1, c);
    for (int k = 1; k <= NarrowBarCount; ++k)
      p.fill(NarrowBarLeft(k), y, NarrowBarLeft(k) + NarrowBarWidth, y + 1, c);
  }
  DrawLevelBars(p, VARIANT_LEVEL_BAR_TOP, VARIANT_LEVEL_BAR_BOTTOM);
  return p;
}

Picture VUMeter() {
  Picture p(VUMeterHeight);
  DrawFrame(p);
  DrawLevelBars(p, VUMeterLevelTop, VUMeterLevelBottom);
  return p;
}

bool WriteBmp(const std::string &path, const Picture &p) {
  return stbi_write_bmp(path.c_str(), Width, p.height, 3, p.pixels.data()) != 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skingen <output folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  Picture analyzer = Analyzer(), vumeter = VUMeter();
  if (!WriteBmp(dir + "/skin_analyzer.bmp", analyzer) ||
      !WriteBmp(dir + "/skin_vumeter.bmp", vumeter)) {
    std::fprintf(stderr, "skingen: cannot write to %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
