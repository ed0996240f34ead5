// The skin contract: where the lit bars and segments lie in the skin
// pictures, and where a double-click toggles a display. Skin pixels from the
// picture's top-left corner; rectangles and edges exclusive on the right and
// bottom, Spans inclusive. The same in every build except the four rows that
// each build's variant.h sets (VARIANT_BAR_AREA_TOP and _BOTTOM,
// VARIANT_LEVEL_BAR_TOP and _BOTTOM). Read by the plug-in, the skin generator
// and the tests alike.
#pragma once

#include <cstdint>

// Picture sizes: "BITMAP_1" (Analyzer) and "BITMAP_2" (VU-Meter).
constexpr int32_t SkinWidth = 275;
constexpr int32_t AnalyzerHeight = 46;
constexpr int32_t VUMeterHeight = 17;

// Analyzer bar area: 25 rows from the build's bar area top. The wide bar,
// then 85 narrow bars of two columns a pitch of three apart. The renderer
// also keeps a bar 0 left of bar 1, over columns with no bar in the skin.
constexpr int32_t BarRows = 25;
constexpr int32_t WideBarLeft = 7, WideBarRight = 10;
constexpr int32_t NarrowBarCount = 85;
constexpr int32_t NarrowBarWidth = 2;
constexpr int32_t NarrowBarLeft(int32_t k) { return 11 + 3 * k; } // bar k's first column
constexpr int32_t NarrowBarsLeft = NarrowBarLeft(1);              // 14
constexpr int32_t NarrowBarsRight = NarrowBarLeft(NarrowBarCount) + NarrowBarWidth; // 268

// Level bars of both modules, 6 rows high: the left channel's grows leftwards
// from its inner column, the right channel's rightwards from its own.
constexpr int32_t LevelRows = 6;
constexpr int32_t LeftLevelLeft = 7, LeftLevelInner = 135, LeftLevelRight = 136;
constexpr int32_t RightLevelLeft = 139, RightLevelInner = 139, RightLevelRight = 268;
constexpr int32_t VUMeterLevelTop = 5, VUMeterLevelBottom = 11; // every build

// Double-click areas, in skin pixels: in double size the click is halved first.
struct Span {
  int32_t first, last;
};
constexpr Span SpectrumClickColumns = {15, 267}, SpectrumClickRows = {5, 28};
constexpr Span LeftLevelClickColumns = {8, 135}, RightLevelClickColumns = {140, 267};
constexpr Span AnalyzerLevelClickRows = {34, 38}, VUMeterLevelClickRows = {5, 9};
