// The 512-point transform of the Analyzer, in place on FftRe and FftIm.
// Init prepares it before the module runs; frames use it under the lock.
#pragma once

#include <array>
#include <cstdint>

// The transform's size, which InitTransform sets FftSize to.
constexpr int32_t FftPoints = 512;

// The transform's buffers and tables: InitTransform writes them before Init
// starts the timer; frames use them under the lock.
struct TransformRecord {
  // Elements are numbered from 1; index 0 and 513..520 lie outside the transform.
  std::array<double, 521> FftRe{}, FftIm{};
  int32_t FftSize = 0, FftOrder = 0;
  std::array<double, 10> SinTable{}, CosTable{}; // stages 1..9
  // Twiddle factors: stage l's groups g = 0 .. le2 - 1 (le2 = 2^(l-1)) use
  // the entry le2 + g, u = e^(-i*pi*g/le2) as the running product forms it.
  alignas(16) std::array<double, FftPoints> TwiddleRe{}, TwiddleIm{};
};
extern TransformRecord TransformBuffers;
void InitTransform();
// The transform in two steps: the caller writes element n (1..512) at
// ReversedIndex[n], where the bit reversal puts it, and runs the butterflies,
// which leave bin k - 1 at element k.
extern const std::array<int16_t, FftPoints + 1> ReversedIndex;
void FftButterflies();
