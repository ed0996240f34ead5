// The scale tables: logarithmic steps built once per Init, so that no
// logarithm is computed while a frame is drawn. Init writes them before the
// module runs; frames read them.
#pragma once

#include <array>
#include <cstdint>

extern std::array<int32_t, 131> DbTable;
extern std::array<int32_t, 101> LevelSteps;
void BuildScaleTables();
