// The transform's tables, for its own file and the tests that check them.
#pragma once

#include "fft.h"

extern int32_t FftOrder;
extern std::array<double, 10> SinTable, CosTable; // stages 1..9
