// The values that distinguish a skin build. Compiled once per build with that
// build's folder on the include path; everything else is shared.
#include "variant.h"
#include "state.h"
#include "vis_version.h"

const char VariantDescription[] = VIS_DESCRIPTION(VARIANT_SKIN);
// Expands the variant's "r, g, b" list into the platform's colour value.
#define VARIANT_RGB(list) RGB(list)
const COLORREF BackgroundColour = VARIANT_RGB(VARIANT_BACKGROUND_RGB);
const int32_t BarAreaTop = VARIANT_BAR_AREA_TOP;
const int32_t BarAreaBottom = VARIANT_BAR_AREA_BOTTOM;
const int32_t LevelBarTop = VARIANT_LEVEL_BAR_TOP;
const int32_t LevelBarBottom = VARIANT_LEVEL_BAR_BOTTOM;

static_assert(VARIANT_BAR_AREA_BOTTOM - VARIANT_BAR_AREA_TOP == BarRows);
static_assert(VARIANT_LEVEL_BAR_BOTTOM - VARIANT_LEVEL_BAR_TOP == LevelRows);
