// The 512-point transform of the Analyzer, in place on FftRe and FftIm.
// Init prepares it before the module runs; frames use it under the lock.
#pragma once

#include <array>
#include <cstdint>

// The transform's size, which InitTransform sets FftSize to.
constexpr int32_t FftPoints = 512;
// Elements are numbered from 1; index 0 and 513..520 lie outside the transform.
extern std::array<double, 521> FftRe, FftIm;
extern int32_t FftSize;
void InitTransform();
// The transform in two steps: the caller writes element n (1..512) at
// ReversedIndex[n], where the bit reversal puts it, and runs the butterflies,
// which leave bin k - 1 at element k.
extern const std::array<int16_t, FftPoints + 1> ReversedIndex;
void FftButterflies();
