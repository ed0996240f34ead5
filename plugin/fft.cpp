// Radix-2 decimation-in-time transform, in place on FftRe/FftIm, elements
// numbered from 1. Twiddle factors come from one table step per stage and a
// running product, so a frame computes no sine or cosine.
#include "fft_internal.h"

#include <cmath>
#include <utility>

std::array<double, 521> FftRe, FftIm;
int32_t FftSize, FftOrder;
std::array<double, 10> SinTable, CosTable;

void InitTransform() {
  const double pi = 3.14159265358979323846;
  for (int k = 1; k <= 9; ++k) {
    double a = pi / (1 << (k - 1));
    SinTable[k] = -std::sin(a);
    CosTable[k] = std::cos(a);
  }
  FftRe.fill(0.0);
  FftIm.fill(0.0);
  FftSize = 512;
  FftOrder = 9;
}

namespace {

// Puts element i at the position whose index, less one, has the bits of i - 1
// reversed: the order in which the butterflies pair the elements.
void BitReverse(int n) {
  int j = 1;
  for (int i = 1; i <= n - 1; ++i) {
    if (i < j) {
      std::swap(FftRe[i], FftRe[j]);
      std::swap(FftIm[i], FftIm[j]);
    }
    int k = n / 2;
    while (k < j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
}

// Stage l joins pairs of transforms of le2 points into transforms of le
// points. Within a stage, u runs through the twiddle factors e^(-i*pi*m/le2),
// m = 0 .. le2 - 1.
void Butterflies(int n) {
  for (int l = 1; l <= FftOrder; ++l) {
    const int le = 2 << (l - 1);
    const int le2 = le / 2;
    double ur = 1.0, ui = 0.0;
    const double wr = CosTable[l], wi = SinTable[l];
    for (int g = 1; g <= le2; ++g) {
      for (int i = g; i <= n - le + g; i += le) {
        const int ip = i + le2;
        const double tr = FftRe[ip] * ur - FftIm[ip] * ui;
        const double ti = FftRe[ip] * ui + FftIm[ip] * ur;
        FftRe[ip] = FftRe[i] - tr;
        FftIm[ip] = FftIm[i] - ti;
        FftRe[i] += tr;
        FftIm[i] += ti;
      }
      // u := u * w, the complex product with the stage's step
      // w = e^(-i*pi/le2): the twiddle factor of the next group g.
      const double r = ur * wr - ui * wi;
      ui = ur * wi + ui * wr;
      ur = r;
    }
  }
}

} // namespace

void Fft() {
  BitReverse(FftSize);
  Butterflies(FftSize);
}
