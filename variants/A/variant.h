// Build A: "Morrow Tonbox", the liquid-crystal skin.
// Everything that makes a build is here: the plug-in, its resources, the skin
// generator, the installer, the demo and the tests all read this file.
#define VARIANT_SKIN "Morrow Tonbox"
#define VARIANT_LOOK "liquid-crystal look, dark grey-blue segments on light green"
#define VARIANT_BACKGROUND_RGB 192, 216, 184
#define VARIANT_BAR_AREA_TOP 7
#define VARIANT_BAR_AREA_BOTTOM 32
#define VARIANT_LEVEL_BAR_TOP 33
#define VARIANT_LEVEL_BAR_BOTTOM 39
#define VARIANT_ABOUT_LINE "Morrow Tonbox gui remake released 03/13/98"
#define VARIANT_ABOUT_X 6
#define VARIANT_ABOUT_WIDTH 149
// The skin pictures' palette: the lit bars' colours from top to bottom and
// the level bars' from the middle outwards, spread evenly; the bezel's
// colour, or two woven into a texture. The reader defines VARIANT_COLOUR.
#define VARIANT_BAR_COLOURS VARIANT_COLOUR(55, 55, 67)
#define VARIANT_LEVEL_COLOURS VARIANT_COLOUR(55, 55, 67)
#define VARIANT_BEZEL_COLOURS VARIANT_COLOUR(150, 156, 170)
