// Build B: the cinder skin, orange segments brightening downwards, on black.
#include "vis_version.h"
#define VARIANT_DESCRIPTION "QZ Analyzer Library v" VIS_VERSION " - Morrow Tonbox Cinder gui"
#define VARIANT_BACKGROUND_RGB 0, 0, 0
#define VARIANT_BAR_AREA_TOP 7
#define VARIANT_BAR_AREA_BOTTOM 32
#define VARIANT_LEVEL_BAR_TOP 33
#define VARIANT_LEVEL_BAR_BOTTOM 39
#define VARIANT_ABOUT_LINE "Morrow Tonbox Cinder remake released 03/15/98"
#define VARIANT_ABOUT_X 0
#define VARIANT_ABOUT_WIDTH 160
#define VARIANT_SCHEME 'B'
