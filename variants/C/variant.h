// Build C: "TailDeck", rainbow bars on black inside a blue frame; its bar
// area sits two rows higher and its level bars one row lower than in A and B.
// Everything that makes a build is here: the plug-in, its resources, the skin
// generator, the installer, the demo and the tests all read this file.
#define VARIANT_SKIN "TailDeck"
#define VARIANT_LOOK "rainbow bars on black inside a blue frame"
#define VARIANT_BACKGROUND_RGB 0, 0, 0
#define VARIANT_BAR_AREA_TOP 5
#define VARIANT_BAR_AREA_BOTTOM 30
#define VARIANT_LEVEL_BAR_TOP 34
#define VARIANT_LEVEL_BAR_BOTTOM 40
#define VARIANT_ABOUT_LINE "TailDeck gui remake released 03/11/98"
#define VARIANT_ABOUT_X 15
#define VARIANT_ABOUT_WIDTH 131
// The skin pictures' palette: the lit bars' colours from top to bottom and
// the level bars' from the middle outwards, spread evenly; the bezel's
// colour, or two woven into a texture. The reader defines VARIANT_COLOUR.
#define VARIANT_BAR_COLOURS                                                                        \
  VARIANT_COLOUR(255, 0, 0), VARIANT_COLOUR(255, 255, 0), VARIANT_COLOUR(0, 255, 0),               \
      VARIANT_COLOUR(0, 255, 255), VARIANT_COLOUR(0, 64, 255)
#define VARIANT_LEVEL_COLOURS VARIANT_COLOUR(0, 64, 255), VARIANT_COLOUR(255, 0, 0)
#define VARIANT_BEZEL_COLOURS VARIANT_COLOUR(20, 40, 130), VARIANT_COLOUR(30, 60, 170)
