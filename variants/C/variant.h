// Build C: rainbow bars on black inside a blue frame; its bar area sits two
// rows higher and its level bars one row lower than in A and B.
#include "vis_version.h"
#define VARIANT_DESCRIPTION "QZ Analyzer Library v" VIS_VERSION " - TailDeck gui"
#define VARIANT_BACKGROUND_RGB 0, 0, 0
#define VARIANT_BAR_AREA_TOP 5
#define VARIANT_BAR_AREA_BOTTOM 30
#define VARIANT_LEVEL_BAR_TOP 34
#define VARIANT_LEVEL_BAR_BOTTOM 40
#define VARIANT_ABOUT_LINE "TailDeck gui remake released 03/11/98"
#define VARIANT_ABOUT_X 15
#define VARIANT_ABOUT_WIDTH 131
#define VARIANT_SCHEME 'C'
