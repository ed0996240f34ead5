// Skin picture generator, run on the build machine: writes the fully lit
// Analyzer and VU-Meter pictures of one build as 24-bit BMP files, and the
// build's icon, vis_qz.ico: a small display in the skin's bezel, colours and
// bar gradient. Compiled once per build with that build's variant.h and the
// skin contract, so the pictures always match the geometry and background
// colour the plug-in uses: every bar and segment pixel is lit, every gap
// pixel is the background.
//
//   skingen <output folder>
#include "skin.h"
#include "variant.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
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
  int width, height;
  std::vector<Rgb> pixels;
  explicit Picture(int h, int w = Width) : width(w), height(h), pixels(size_t(w) * h) {}
  static_assert(sizeof(Rgb) == 3, "rows of packed RGB, as the BMP writer takes them");
  Rgb &at(int x, int y) { return pixels[size_t(y) * width + x]; }
  const Rgb &at(int x, int y) const { return pixels[size_t(y) * width + x]; }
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

// Bezel around a display panel of `border` pixels left and right, one less
// above and below, of one colour or of two woven together.
void DrawFrame(Picture &p, int border = 4) {
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      Rgb c = BezelColours[0];
      if (std::size(BezelColours) == 2 && (x * 7 + y * 13) % 5 >= 2)
        c = BezelColours[std::size(BezelColours) - 1];
      if (x == 0 || y == 0)
        c = Blend(c, {255, 255, 255}, 0.5);
      if (x == p.width - 1 || y == p.height - 1)
        c = Blend(c, {0, 0, 0}, 0.5);
      p.at(x, y) = c;
    }
  p.fill(border, border - 1, p.width - border, p.height - border + 1, Background);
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

// The icon at `size` pixels square, drawn for that size rather than scaled,
// so that it is sharp at every size the system asks for: the bezel, five
// spectrum bars of the skin's gradient and, below them, the two level bars
// lit from the middle.
Picture Icon(int size) {
  Picture p(size, size);
  const int border = std::max(2, size / 10);
  DrawFrame(p, border);
  const int left = border + 1, right = size - border - 1;
  const int levelHeight = std::max(1, size / 12);
  const int levelTop = size - border - levelHeight;
  const int top = border + 1, bottom = levelTop - std::max(1, size / 16);
  const double heights[] = {0.45, 0.8, 1.0, 0.65, 0.35};
  const int count = int(std::size(heights));
  const int pitch = (right - left + 1) / count;
  const int gap = std::max(1, pitch / 3);
  const int start = left + (right - left - (pitch * count - gap)) / 2;
  for (int i = 0; i < count; ++i) {
    const int lit = bottom - int(heights[i] * (bottom - top) + 0.5);
    for (int y = lit; y < bottom; ++y)
      p.fill(start + i * pitch, y, start + i * pitch + pitch - gap, y + 1,
             BarColour((y - top) / double(std::max(1, bottom - top - 1))));
  }
  const int middle = size / 2, half = (right - left) / 2;
  for (int x = middle - half * 7 / 10; x < middle + half * 7 / 10; ++x)
    if (x != middle - 1 && x != middle)
      p.fill(x, levelTop, x + 1, levelTop + levelHeight,
             LevelColour(std::abs(x - middle + 0.5) / half));
  return p;
}

bool WriteBmp(const std::string &path, const Picture &p) {
  return stbi_write_bmp(path.c_str(), p.width, p.height, 3, p.pixels.data()) != 0;
}

void Put16(std::string &out, unsigned v) { out += char(v & 255), out += char(v >> 8 & 255); }
void Put32(std::string &out, unsigned v) { Put16(out, v & 0xffff), Put16(out, v >> 16); }

// An icon file with one opaque 32-bit image a size, each as the platform's
// icon resources hold it: a bitmap header of twice the height, the rows
// bottom up, then the all-clear mask.
bool WriteIcon(const std::string &path, const int (&sizes)[5]) {
  std::string head, images;
  Put16(head, 0), Put16(head, 1), Put16(head, unsigned(std::size(sizes)));
  size_t offset = 6 + 16 * std::size(sizes);
  for (const int size : sizes) {
    const Picture p = Icon(size);
    std::string image;
    const unsigned maskRow = (size + 31) / 32 * 4;
    Put32(image, 40), Put32(image, size), Put32(image, 2 * size), Put16(image, 1);
    Put16(image, 32), Put32(image, 0), Put32(image, size * size * 4 + maskRow * size);
    Put32(image, 0), Put32(image, 0), Put32(image, 0), Put32(image, 0);
    for (int y = size - 1; y >= 0; --y)
      for (int x = 0; x < size; ++x) {
        const Rgb c = p.at(x, y);
        image += char(c.b), image += char(c.g), image += char(c.r), image += char(255);
      }
    image.append(size_t(maskRow) * size, '\0');
    head += char(size), head += char(size), head += char(0), head += char(0);
    Put16(head, 1), Put16(head, 32), Put32(head, unsigned(image.size()));
    Put32(head, unsigned(offset));
    offset += image.size();
    images += image;
  }
  std::ofstream out(path, std::ios::binary);
  out << head << images;
  return bool(out.flush());
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skingen <output folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  Picture analyzer = Analyzer(), vumeter = VUMeter();
  // Small and large icons at 96 and 144 DPI, and the larger views.
  const int iconSizes[] = {16, 24, 32, 48, 64};
  if (!WriteBmp(dir + "/skin_analyzer.bmp", analyzer) ||
      !WriteBmp(dir + "/skin_vumeter.bmp", vumeter) || !WriteIcon(dir + "/vis_qz.ico", iconSizes)) {
    std::fprintf(stderr, "skingen: cannot write to %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
