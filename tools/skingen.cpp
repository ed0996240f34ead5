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
#include <string>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
};

constexpr int Width = SkinWidth;
constexpr Rgb Background = {VARIANT_BACKGROUND_RGB};
constexpr char Scheme = VARIANT_SCHEME;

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

// Vertical rainbow of build C: red, yellow, green, cyan, blue from t=0 to 1.
Rgb Rainbow(double t) {
  static const Rgb stops[] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 64, 255}};
  double p = t * 4;
  int i = p >= 4 ? 3 : int(p);
  return Blend(stops[i], stops[i + 1], p - i);
}

// Colour of a lit spectrum pixel at row offset t (0 top, 1 bottom).
Rgb BarColour(double t) {
  switch (Scheme) {
  case 'A':
    return {55, 55, 67};
  case 'B':
    return Blend({170, 60, 0}, {255, 190, 60}, t);
  default:
    return Rainbow(t);
  }
}

// Colour of a lit level pixel, d = distance from the middle (0) to the outer end (1).
Rgb LevelColour(double d) {
  switch (Scheme) {
  case 'A':
    return {55, 55, 67};
  case 'B':
    return Blend({255, 190, 60}, {200, 80, 0}, d);
  default:
    return Blend({0, 64, 255}, {255, 0, 0}, d);
  }
}

// Bezel around the display panel; build C's frame is a blue texture.
void DrawFrame(Picture &p) {
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < Width; ++x) {
      Rgb c;
      switch (Scheme) {
      case 'A':
        c = {150, 156, 170};
        break;
      case 'B':
        c = {60, 52, 48};
        break;
      default:
        c = ((x * 7 + y * 13) % 5 < 2) ? Rgb{20, 40, 130} : Rgb{30, 60, 170};
      }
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
