// The band edges, built with the other scale tables but read by no renderer
// (the Analyzer's bars show the bins on a linear scale); declared for the
// tests that check them.
#pragma once

#include "scales.h"

extern std::array<int32_t, 101> BandEdges;
