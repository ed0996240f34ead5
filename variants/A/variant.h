// Build A: the liquid-crystal skin, dark grey-blue segments on light green.
#include "vis_version.h"
#define VARIANT_DESCRIPTION "QZ Analyzer Library v" VIS_VERSION " - Morrow Tonbox gui"
#define VARIANT_BACKGROUND_RGB 192, 216, 184
#define VARIANT_BAR_AREA_TOP 7
#define VARIANT_BAR_AREA_BOTTOM 32
#define VARIANT_LEVEL_BAR_TOP 33
#define VARIANT_LEVEL_BAR_BOTTOM 39
#define VARIANT_ABOUT_LINE "Morrow Tonbox gui remake released 03/13/98"
#define VARIANT_ABOUT_X 6
#define VARIANT_ABOUT_WIDTH 149
#define VARIANT_SCHEME 'A'
