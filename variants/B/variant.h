// Build B: "Morrow Tonbox Cinder", orange segments brightening downwards.
// Everything that makes a build is here: the plug-in, its resources, the skin
// generator, the installer, the demo and the tests all read this file.
#define VARIANT_SKIN "Morrow Tonbox Cinder"
#define VARIANT_LOOK "orange segments that brighten downwards, on black"
#define VARIANT_BACKGROUND_RGB 0, 0, 0
#define VARIANT_BAR_AREA_TOP 7
#define VARIANT_BAR_AREA_BOTTOM 32
#define VARIANT_LEVEL_BAR_TOP 33
#define VARIANT_LEVEL_BAR_BOTTOM 39
#define VARIANT_ABOUT_LINE "Morrow Tonbox Cinder remake released 03/15/98"
// The line spans the About box's whole width, 161 units, and so stays centred:
// at 96 dots per inch it takes 242 pixels, and 160 units give 240, so the
// date wrapped out of sight.
#define VARIANT_ABOUT_X 0
#define VARIANT_ABOUT_WIDTH 161
// The skin pictures' palette: the lit bars' colours from top to bottom and
// the level bars' from the middle outwards, spread evenly; the bezel's
// colour, or two woven into a texture. The reader defines VARIANT_COLOUR.
#define VARIANT_BAR_COLOURS VARIANT_COLOUR(170, 60, 0), VARIANT_COLOUR(255, 190, 60)
#define VARIANT_LEVEL_COLOURS VARIANT_COLOUR(255, 190, 60), VARIANT_COLOUR(200, 80, 0)
#define VARIANT_BEZEL_COLOURS VARIANT_COLOUR(60, 52, 48)
