// Radix-2 decimation-in-time transform, in place on FftRe/FftIm, elements
// numbered from 1. The twiddle factor of every butterfly group is formed at
// Init by the running product of the stage's table step, so a frame computes
// no sine, cosine or product of twiddles. The butterflies then run two groups
// at a time in SSE2 registers: the same operations on the same operands as one
// at a time, and so the same bits in every element.
#include "fft_internal.h"

#include <emmintrin.h>

#include <cmath>
#include <utility>

TransformRecord TransformBuffers;

namespace {

constexpr int Stages = 9;
static_assert(1 << Stages == FftPoints);

// The exchanges of the bit reversal, in the order in which the walk below
// finds them: element i and element j, numbered from 1.
struct Exchange {
  int16_t i, j;
};
constexpr int ExchangeCount = (FftPoints - (1 << (Stages + 1) / 2)) / 2; // 240
constexpr std::array<Exchange, ExchangeCount> Exchanges = [] {
  std::array<Exchange, ExchangeCount> list{};
  int count = 0, j = 1;
  for (int i = 1; i <= FftPoints - 1; ++i) {
    if (i < j)
      list[count++] = {int16_t(i), int16_t(j)};
    int k = FftPoints / 2;
    while (k < j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  return count == ExchangeCount ? list : std::array<Exchange, ExchangeCount>{};
}();
static_assert(Exchanges[0].i == 2 && Exchanges[0].j == 257, "the walk found all exchanges");

// Stage 1: butterflies of adjacent elements with u = 1 + 0i, two at a time.
void FirstStage() {
  const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd();
  double *const re = TransformBuffers.FftRe.data(), *const im = TransformBuffers.FftIm.data();
  for (int i = 1; i <= FftPoints; i += 4) {
    const __m128d re0 = _mm_loadu_pd(re + i), re1 = _mm_loadu_pd(re + i + 2);
    const __m128d im0 = _mm_loadu_pd(im + i), im1 = _mm_loadu_pd(im + i + 2);
    // Elements i and i + 2 meet i + 1 and i + 3.
    const __m128d ar = _mm_unpacklo_pd(re0, re1), xr = _mm_unpackhi_pd(re0, re1);
    const __m128d ai = _mm_unpacklo_pd(im0, im1), xi = _mm_unpackhi_pd(im0, im1);
    const __m128d tr = _mm_sub_pd(_mm_mul_pd(xr, one), _mm_mul_pd(xi, zero));
    const __m128d ti = _mm_add_pd(_mm_mul_pd(xr, zero), _mm_mul_pd(xi, one));
    const __m128d sr = _mm_add_pd(ar, tr), dr = _mm_sub_pd(ar, tr);
    const __m128d si = _mm_add_pd(ai, ti), di = _mm_sub_pd(ai, ti);
    _mm_storeu_pd(re + i, _mm_unpacklo_pd(sr, dr));
    _mm_storeu_pd(re + i + 2, _mm_unpackhi_pd(sr, dr));
    _mm_storeu_pd(im + i, _mm_unpacklo_pd(si, di));
    _mm_storeu_pd(im + i + 2, _mm_unpackhi_pd(si, di));
  }
}

// A later stage: groups g and g + 1 side by side, elements i and i + 1.
void Stage(int le2) {
  const int le = 2 * le2;
  double *const re = TransformBuffers.FftRe.data(), *const im = TransformBuffers.FftIm.data();
  for (int g = 0; g < le2; g += 2) {
    const __m128d ur = _mm_load_pd(&TransformBuffers.TwiddleRe[le2 + g]),
                  ui = _mm_load_pd(&TransformBuffers.TwiddleIm[le2 + g]);
    for (int i = 1 + g; i <= FftPoints; i += le) {
      const int ip = i + le2;
      const __m128d xr = _mm_loadu_pd(re + ip), xi = _mm_loadu_pd(im + ip);
      const __m128d tr = _mm_sub_pd(_mm_mul_pd(xr, ur), _mm_mul_pd(xi, ui));
      const __m128d ti = _mm_add_pd(_mm_mul_pd(xr, ui), _mm_mul_pd(xi, ur));
      const __m128d ar = _mm_loadu_pd(re + i), ai = _mm_loadu_pd(im + i);
      _mm_storeu_pd(re + ip, _mm_sub_pd(ar, tr));
      _mm_storeu_pd(im + ip, _mm_sub_pd(ai, ti));
      _mm_storeu_pd(re + i, _mm_add_pd(ar, tr));
      _mm_storeu_pd(im + i, _mm_add_pd(ai, ti));
    }
  }
}

} // namespace

const std::array<int16_t, FftPoints + 1> ReversedIndex = [] {
  std::array<int16_t, FftPoints + 1> at{};
  for (int n = 0; n <= FftPoints; ++n)
    at[n] = int16_t(n);
  for (const Exchange &e : Exchanges)
    std::swap(at[e.i], at[e.j]);
  return at;
}();

void InitTransform() {
  const double pi = 3.14159265358979323846;
  for (int k = 1; k <= Stages; ++k) {
    double a = pi / (1 << (k - 1));
    TransformBuffers.SinTable[k] = -std::sin(a);
    TransformBuffers.CosTable[k] = std::cos(a);
  }
  for (int l = 1; l <= Stages; ++l) {
    const int le2 = 1 << (l - 1);
    double ur = 1.0, ui = 0.0;
    const double wr = TransformBuffers.CosTable[l], wi = TransformBuffers.SinTable[l];
    for (int g = 0; g < le2; ++g) {
      TransformBuffers.TwiddleRe[le2 + g] = ur;
      TransformBuffers.TwiddleIm[le2 + g] = ui;
      // u := u * w, the complex product with the stage's step.
      const double r = ur * wr - ui * wi;
      ui = ur * wi + ui * wr;
      ur = r;
    }
  }
  TransformBuffers.FftRe.fill(0.0);
  TransformBuffers.FftIm.fill(0.0);
  TransformBuffers.FftSize = FftPoints;
  TransformBuffers.FftOrder = Stages;
}

void FftButterflies() {
  FirstStage();
  for (int le2 = 2; le2 < FftPoints; le2 *= 2)
    Stage(le2);
}

void Fft() {
  for (int n = 1; n <= FftPoints; ++n)
    if (const int at = ReversedIndex[n]; at > n) { // each exchange once
      std::swap(TransformBuffers.FftRe[n], TransformBuffers.FftRe[at]);
      std::swap(TransformBuffers.FftIm[n], TransformBuffers.FftIm[at]);
    }
  FftButterflies();
}
