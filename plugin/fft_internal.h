// The transform's tables, and the transform of elements in their natural
// order, for the tests that check them and the benchmark.
#pragma once

#include "fft.h"

extern int32_t FftOrder;
extern std::array<double, 10> SinTable, CosTable; // stages 1..9
// The whole transform of FftRe and FftIm, elements 1..512 in natural order:
// they go where ReversedIndex puts them, then through FftButterflies.
void Fft();
