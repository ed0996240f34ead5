// Every skin build's values as its variant.h gives them, for the tests that
// check each built DLL and the installer's builds against them.
#pragma once

#include "vis_version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

struct Build {
  char letter;
  const char *skin, *look;
  const char *description; // the header text that the player lists
  uint32_t background;     // 0xRRGGBB
  int barAreaTop, barAreaBottom, levelBarTop, levelBarBottom;
  const char *aboutLine;
  int aboutX, aboutWidth; // the About line's column and width, in dialog units
};

#define VIS_BUILD_RGB(r, g, b) (uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b))
#define VIS_BUILD_RGB_OF(list) VIS_BUILD_RGB(list)
#define VIS_BUILD(letter)                                                                          \
  {letter,                                                                                         \
   VARIANT_SKIN,                                                                                   \
   VARIANT_LOOK,                                                                                   \
   VIS_DESCRIPTION(VARIANT_SKIN),                                                                  \
   VIS_BUILD_RGB_OF(VARIANT_BACKGROUND_RGB),                                                       \
   VARIANT_BAR_AREA_TOP,                                                                           \
   VARIANT_BAR_AREA_BOTTOM,                                                                        \
   VARIANT_LEVEL_BAR_TOP,                                                                          \
   VARIANT_LEVEL_BAR_BOTTOM,                                                                       \
   VARIANT_ABOUT_LINE,                                                                             \
   VARIANT_ABOUT_X,                                                                                \
   VARIANT_ABOUT_WIDTH},

// In the order of VIS_VARIANTS.
inline const Build Builds[] = {
#include "builds.inc"
};

// The name of a build's cases in a suite over Builds: its letter.
inline std::string BuildLetter(const testing::TestParamInfo<Build> &info) {
  return std::string(1, info.param.letter);
}
