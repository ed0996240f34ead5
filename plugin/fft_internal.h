// The transform of elements in their natural order, for the tests that
// check it and the benchmark.
#pragma once

#include "fft.h"

// The whole transform of FftRe and FftIm, elements 1..512 in natural order:
// they go where ReversedIndex puts them, then through FftButterflies.
void Fft();
