// The transform: its sums on known input, and its bits against a plain
// reference transform, on random blocks and on the renderer's own.
#include "fft_internal.h"
#include "plugin_fixture.h"
#include "render_internal.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <tuple>
#include <utility>

namespace {

const double Pi = 3.14159265358979323846;

class Transform : public ::testing::Test {
protected:
  void SetUp() override { InitTransform(); }

  // Writes x[m] at index m + 1, transforms, and checks index k + 1 against X[k].
  void Check(const std::function<std::complex<double>(int)> &x,
             const std::function<std::complex<double>(int)> &expected, double tolerance = 1e-9) {
    for (int m = 0; m < 512; ++m) {
      TransformBuffers.FftRe[m + 1] = x(m).real();
      TransformBuffers.FftIm[m + 1] = x(m).imag();
    }
    Fft();
    for (int k = 0; k < 512; ++k) {
      EXPECT_NEAR(TransformBuffers.FftRe[k + 1], expected(k).real(), tolerance) << "bin " << k;
      EXPECT_NEAR(TransformBuffers.FftIm[k + 1], expected(k).imag(), tolerance) << "bin " << k;
    }
  }
};

TEST_F(Transform, InitTransformZeroesArraysAndSetsSizes) {
  TransformBuffers.FftRe[7] = 3; // left over from an earlier frame
  InitTransform();
  for (int i = 0; i <= 520; ++i)
    ASSERT_TRUE(TransformBuffers.FftRe[i] == 0 && TransformBuffers.FftIm[i] == 0) << "index " << i;
  EXPECT_EQ(TransformBuffers.FftSize, 512);
  EXPECT_EQ(TransformBuffers.FftOrder, 9);
  Fft();
  for (int i = 0; i <= 520; ++i)
    ASSERT_TRUE(TransformBuffers.FftRe[i] == 0 && TransformBuffers.FftIm[i] == 0) << "index " << i;
}

TEST_F(Transform, TwiddleTables) {
  const double cosines[] = {-1,         0,          0.70710678, 0.92387953, 0.98078528,
                            0.99518473, 0.99879546, 0.99969882, 0.99992470};
  const double sines[] = {0,           -1,          -0.70710678, -0.38268343, -0.19509032,
                          -0.09801714, -0.04906767, -0.02454123, -0.01227154};
  for (int k = 1; k <= 9; ++k) {
    EXPECT_NEAR(TransformBuffers.CosTable[k], cosines[k - 1], 5e-9) << "stage " << k;
    EXPECT_NEAR(TransformBuffers.SinTable[k], sines[k - 1], 5e-9) << "stage " << k;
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
  TransformBuffers.FftRe[0] = 11;
  TransformBuffers.FftIm[0] = -11;
  for (int i = 513; i <= 520; ++i) {
    TransformBuffers.FftRe[i] = i;
    TransformBuffers.FftIm[i] = -i;
  }
  TransformBuffers.FftRe[1] = 1;
  Fft();
  EXPECT_EQ(TransformBuffers.FftRe[0], 11);
  EXPECT_EQ(TransformBuffers.FftIm[0], -11);
  for (int i = 513; i <= 520; ++i) {
    EXPECT_EQ(TransformBuffers.FftRe[i], i);
    EXPECT_EQ(TransformBuffers.FftIm[i], -i);
  }
  for (int i = 1; i <= 512; ++i)
    ASSERT_NEAR(TransformBuffers.FftRe[i], 1.0, 1e-12);
}

// ---- The transform bit for bit --------------------------------------------

// The transform written out plainly: the bit reversal by its walk, then each
// stage's groups with the twiddle factor as a running product of the stage's
// step. The plug-in's transform must give these bits in every element.
void ReferenceFft(std::array<double, 521> &re, std::array<double, 521> &im) {
  const int n = 512;
  int j = 1;
  for (int i = 1; i <= n - 1; ++i) {
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
    int k = n / 2;
    while (k < j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  for (int l = 1; l <= 9; ++l) {
    const int le = 2 << (l - 1), le2 = le / 2;
    double ur = 1.0, ui = 0.0;
    const double wr = TransformBuffers.CosTable[l], wi = TransformBuffers.SinTable[l];
    for (int g = 1; g <= le2; ++g) {
      for (int i = g; i <= n - le + g; i += le) {
        const int ip = i + le2;
        const double tr = re[ip] * ur - im[ip] * ui;
        const double ti = re[ip] * ui + im[ip] * ur;
        re[ip] = re[i] - tr;
        im[ip] = im[i] - ti;
        re[i] += tr;
        im[i] += ti;
      }
      const double r = ur * wr - ui * wi;
      ui = ur * wi + ui * wr;
      ur = r;
    }
  }
}

// The first element whose bytes differ, or -1.
int FirstDifference(const std::array<double, 521> &a, const std::array<double, 521> &b) {
  for (int i = 0; i < 521; ++i)
    if (std::memcmp(&a[i], &b[i], sizeof a[i]) != 0)
      return i;
  return -1;
}

std::string Bits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

// The transform's buffers hold `re` and `im` to the bit; otherwise the first
// element of each that differs, with both values' bits.
testing::AssertionResult BuffersAre(const std::array<double, 521> &re,
                                    const std::array<double, 521> &im) {
  for (const auto &[name, buffer, reference] : {std::tuple{"FftRe", &TransformBuffers.FftRe, &re},
                                                std::tuple{"FftIm", &TransformBuffers.FftIm, &im}})
    if (const int at = FirstDifference(*buffer, *reference); at >= 0)
      return testing::AssertionFailure() << name << "[" << at << "]: " << Bits((*buffer)[at])
                                         << ", reference " << Bits((*reference)[at]);
  return testing::AssertionSuccess();
}

// Random doubles of every size from 2^-40 to 2^40, either sign, and zeros
// of either sign.
class ExtremeValues {
public:
  explicit ExtremeValues(uint64_t seed) : random_(seed) {}
  double Next() {
    const uint64_t r = random_();
    const bool negative = r & 1;
    if ((r >> 1) % 8 == 0)
      return negative ? -0.0 : 0.0;
    const double mantissa = 1.0 + double(random_() >> 12) / double(uint64_t(1) << 52);
    const int exponent = int((r >> 4) % 81) - 40;
    return (negative ? -1 : 1) * std::ldexp(mantissa, exponent);
  }

private:
  std::mt19937_64 random_;
};

TEST_F(Transform, MatchesTheReferenceBitForBitOnExtremeBlocks) {
  ExtremeValues values(20261225);
  std::array<double, 521> re, im;
  for (int block = 0; block < 20000; ++block) {
    // Also blocks of zeros alone, and real blocks whose imaginary zeros
    // carry either sign.
    const int kind = block % 4;
    for (int i = 0; i < 521; ++i) {
      re[i] = kind == 3 ? (values.Next() < 0 ? -0.0 : 0.0) : values.Next();
      im[i] = kind == 1 ? (values.Next() < 0 ? -0.0 : 0.0) : kind == 3 ? -0.0 : values.Next();
    }
    TransformBuffers.FftRe = re;
    TransformBuffers.FftIm = im;
    ReferenceFft(re, im);
    Fft();
    ASSERT_TRUE(BuffersAre(re, im)) << "block " << block;
  }
}

// ---- The renderer's own blocks ----------------------------------------------

// After an Analyzer frame, every element of both arrays holds what the
// windowed mono sum, the reference transform and the magnitudes give.
class RendererBlocks : public PluginRun {
protected:
  static int32_t Sample(const winampVisModule *m, int channel, int n) {
    return 128 - (m->waveformData[channel][n] ^ 128);
  }

  // The frame's arrays as the plain steps make them from `re`, the elements
  // as they were before the frame.
  void Expected(std::array<double, 521> &re, std::array<double, 521> &im) const {
    for (int i = 0; i <= 256; ++i) {
      const double w = double(i) / 512;
      const int j = 512 - i;
      re[i] = w * Sample(module, 0, i) + w * Sample(module, 1, i);
      re[j] = w * Sample(module, 0, j) + w * Sample(module, 1, j);
    }
    im.fill(0.0);
    ReferenceFft(re, im);
    for (int p = 0; p < 86; ++p)
      re[p] = std::sqrt(re[p] * re[p] + im[p] * im[p]);
  }
};

TEST_F(RendererBlocks, AnalyzerFramesMatchTheReferenceBitForBit) {
  ASSERT_EQ(Start(), 0);
  ASSERT_TRUE(HostPlays(true));
  std::mt19937 random(576);
  // Random bytes, each one zero (byte 0) but for one in `sparse`.
  auto randomBytes = [&](unsigned sparse) {
    for (auto &channel : module->waveformData)
      for (unsigned char &byte : channel)
        byte = random() % sparse == 0 ? uint8_t(random()) : 0;
  };
  struct Source {
    const char *what;
    SignalKind kind; // Manual: random bytes
    unsigned sparse;
    int frames;
  } sources[] = {
      {"music", SignalKind::Music, 0, 500},
      {"sweep", SignalKind::Sweep, 0, 300},
      {"random bytes", SignalKind::Manual, 1, 300},
      {"a few random bytes", SignalKind::Manual, 40, 300},
      // Zero everywhere but at the window's ends, where the weight is 0: the
      // two channels' products there are zeros of either sign.
      {"random bytes at both ends", SignalKind::Manual, 1000000, 100},
      {"every constant byte", SignalKind::Constant, 0, 256},
  };
  int frame = 0;
  for (const Source &source : sources) {
    const TestTrace trace(source.what);
    Signal signal;
    signal.kind = source.kind;
    for (int i = 0; i < source.frames; ++i) {
      signal.constant = uint8_t(i);
      if (source.kind == SignalKind::Manual)
        randomBytes(source.sparse);
      else
        FillWaveform(signal, ++frame, 25, module->waveformData);
      if (source.sparse == 1000000)
        for (int end : {0, 512})
          for (auto &channel : module->waveformData)
            channel[end] = uint8_t(random());
      std::array<double, 521> re = TransformBuffers.FftRe, im;
      Expected(re, im);
      module->Render(module);
      ASSERT_TRUE(BuffersAre(re, im)) << "frame " << i;
    }
  }
}

} // namespace
