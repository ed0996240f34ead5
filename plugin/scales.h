// The scale tables: logarithmic steps built once per Init, so that no
// logarithm is computed while a frame is drawn. Init writes them before the
// module runs; frames read them.
#pragma once

#include <array>
#include <cstdint>

// Zero until Init puts the tables in place.
struct ScaleRecord {
  std::array<int32_t, 131> DbTable{};
  std::array<int32_t, 101> LevelSteps{};
  // The band edges, built with the other tables but read by no renderer (the
  // Analyzer's bars show the bins on a linear scale).
  std::array<int32_t, 101> BandEdges{};
};
extern ScaleRecord Scales;
void BuildScaleTables();
