// Scale tables: logarithmic lookups built once per Init so that no frame
// computes a logarithm.
#include "qzvis.h"

#include <cmath>

std::array<int32_t, 131> DbTable;
std::array<int32_t, 101> BandEdges;
std::array<int32_t, 101> LevelSteps;

// Round to nearest, ties to even (the default rounding mode).
static int32_t Round(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

void BuildScaleTables() {
  const double ln10 = std::log(10.0);

  // Level of a mean absolute sample: 3 steps per decibel below full scale.
  DbTable[0] = 0;
  for (int i = 1; i <= 130; ++i)
    DbTable[i] = Round(60.0 * std::log(i * 0.0078125) / ln10) + 128;

  // Upper edge of each band, 35 bands per decade; the largest index wins.
  for (int i = 1; i <= 280; ++i)
    BandEdges[Round(35.0 * std::log(static_cast<double>(i)) / ln10)] = i;

  // Bar thresholds, 5.3 steps per decade. Needs double precision: 27162 lies
  // less than three millionths below the step boundary 23.5.
  for (int i = 1; i <= 35000; ++i)
    LevelSteps[Round(5.3 * std::log(static_cast<double>(i)) / ln10)] = i;
  LevelSteps[0] = 0;
  LevelSteps[1] = 200; // the floor: every magnitude below 200 is the lowest step
}
