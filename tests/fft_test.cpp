#include "fft_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

namespace {

const double Pi = 3.14159265358979323846;

class Transform : public ::testing::Test {
protected:
  void SetUp() override { InitTransform(); }

  // Writes x[m] at index m + 1, transforms, and checks index k + 1 against X[k].
  void Check(const std::function<std::complex<double>(int)> &x,
             const std::function<std::complex<double>(int)> &expected, double tolerance = 1e-9) {
    for (int m = 0; m < 512; ++m) {
      FftRe[m + 1] = x(m).real();
      FftIm[m + 1] = x(m).imag();
    }
    Fft();
    for (int k = 0; k < 512; ++k) {
      EXPECT_NEAR(FftRe[k + 1], expected(k).real(), tolerance) << "bin " << k;
      EXPECT_NEAR(FftIm[k + 1], expected(k).imag(), tolerance) << "bin " << k;
    }
  }
};

TEST_F(Transform, InitTransformZeroesArraysAndSetsSizes) {
  FftRe[7] = 3; // left over from an earlier frame
  InitTransform();
  for (int i = 0; i <= 520; ++i)
    ASSERT_TRUE(FftRe[i] == 0 && FftIm[i] == 0) << "index " << i;
  EXPECT_EQ(FftSize, 512);
  EXPECT_EQ(FftOrder, 9);
  Fft();
  for (int i = 0; i <= 520; ++i)
    ASSERT_TRUE(FftRe[i] == 0 && FftIm[i] == 0) << "index " << i;
}

TEST_F(Transform, TwiddleTables) {
  const double cosines[] = {-1,         0,          0.70710678, 0.92387953, 0.98078528,
                            0.99518473, 0.99879546, 0.99969882, 0.99992470};
  const double sines[] = {0,           -1,          -0.70710678, -0.38268343, -0.19509032,
                          -0.09801714, -0.04906767, -0.02454123, -0.01227154};
  for (int k = 1; k <= 9; ++k) {
    EXPECT_NEAR(CosTable[k], cosines[k - 1], 5e-9) << "stage " << k;
    EXPECT_NEAR(SinTable[k], sines[k - 1], 5e-9) << "stage " << k;
  }
}

TEST_F(Transform, UnitImpulseGivesFlatSpectrum) {
  Check([](int m) { return m == 0 ? 1.0 : 0.0; }, [](int) { return 1.0; });
}

TEST_F(Transform, ConstantGivesDcOnly) {
  Check([](int) { return 0.75; }, [](int k) { return k == 0 ? 512 * 0.75 : 0.0; });
}

TEST_F(Transform, CosineGivesTwoBins) {
  Check([](int m) { return std::cos(2 * Pi * 5 * m / 512); },
        [](int k) { return (k == 5 || k == 507) ? 256.0 : 0.0; });
}

TEST_F(Transform, ComplexExponentialGivesOneBin) {
  // The transform's exponent is negative: e^(+i...) lands on bin 3 alone.
  Check([](int m) { return std::polar(1.0, 2 * Pi * 3 * m / 512); },
        [](int k) { return k == 3 ? 512.0 : 0.0; });
}

TEST_F(Transform, MatchesDirectSumOnArbitraryInput) {
  auto x = [](int m) { return std::complex<double>(std::sin(m * 0.37) * m, std::cos(m * 1.3)); };
  Check(
      x,
      [&](int k) {
        std::complex<double> sum;
        for (int m = 0; m < 512; ++m)
          sum += x(m) * std::polar(1.0, -2 * Pi * double(m) * k / 512);
        return sum;
      },
      1e-7);
}

TEST_F(Transform, LeavesElementsOutsideOneTo512Alone) {
  FftRe[0] = 11;
  FftIm[0] = -11;
  for (int i = 513; i <= 520; ++i) {
    FftRe[i] = i;
    FftIm[i] = -i;
  }
  FftRe[1] = 1;
  Fft();
  EXPECT_EQ(FftRe[0], 11);
  EXPECT_EQ(FftIm[0], -11);
  for (int i = 513; i <= 520; ++i) {
    EXPECT_EQ(FftRe[i], i);
    EXPECT_EQ(FftIm[i], -i);
  }
  for (int i = 1; i <= 512; ++i)
    ASSERT_NEAR(FftRe[i], 1.0, 1e-12);
}

} // namespace
