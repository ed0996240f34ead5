// Scale tables: logarithmic lookups, so that no frame computes a logarithm.
// They are the same at every start, so the compiler builds them; Init only
// copies the finished tables into place.
#include "scales.h"

namespace {

// Natural logarithm of x > 0, usable at compile time: x = m * 2^e with m
// within [sqrt(1/2), sqrt(2)], then ln m = 2 atanh z with z = (m - 1) / (m + 1),
// |z| < 0.172. The halvings and doublings are exact; the series is summed
// until its terms fall below a double's resolution, so the result is within a
// few units of the last place, far finer than any table needs.
constexpr double Ln(double x) {
  constexpr double Ln2 = 0.693147180559945309417232121458176568;
  constexpr double Sqrt2 = 1.414213562373095048801688724209698079;
  int e = 0;
  for (; x > Sqrt2; x /= 2)
    ++e;
  for (; x < Sqrt2 / 2; x *= 2)
    --e;
  const double z = (x - 1) / (x + 1), z2 = z * z;
  double sum = 0, power = z;
  for (int k = 1; k <= 21; k += 2, power *= z2)
    sum += power / k;
  return 2 * sum + e * Ln2;
}

constexpr double Ln10 = Ln(10.0);

// Round to nearest, ties to even, for |x| < 2^31.
constexpr int32_t Round(double x) {
  int32_t n = static_cast<int32_t>(x); // towards zero
  if (n > x)
    --n; // now the floor
  const double fraction = x - n;
  if (fraction > 0.5 || (fraction == 0.5 && (n & 1)))
    ++n;
  return n;
}

// Level of a mean absolute sample: 3 steps per decibel below full scale.
constexpr std::array<int32_t, 131> MakeDbTable() {
  std::array<int32_t, 131> t{};
  t[0] = 0;
  for (int i = 1; i <= 130; ++i)
    t[i] = Round(60.0 * Ln(i * 0.0078125) / Ln10) + 128;
  return t;
}

// Upper edge of each band, 35 bands per decade; the largest index wins.
constexpr std::array<int32_t, 101> MakeBandEdges() {
  std::array<int32_t, 101> t{};
  for (int i = 1; i <= 280; ++i)
    t[Round(35.0 * Ln(i) / Ln10)] = i;
  return t;
}

// Bar thresholds, 5.3 steps per decade. Needs double precision: 27162 lies
// less than three millionths below the step boundary 23.5.
constexpr std::array<int32_t, 101> MakeLevelSteps() {
  std::array<int32_t, 101> t{};
  for (int i = 1; i <= 35000; ++i)
    t[Round(5.3 * Ln(i) / Ln10)] = i;
  t[0] = 0;
  t[1] = 200; // the floor: every magnitude below 200 is the lowest step
  return t;
}

constexpr auto ReadyDbTable = MakeDbTable();
constexpr auto ReadyBandEdges = MakeBandEdges();
constexpr auto ReadyLevelSteps = MakeLevelSteps();

static_assert(ReadyDbTable[1] == 2 && ReadyDbTable[64] == 110 && ReadyDbTable[130] == 128);
static_assert(ReadyBandEdges[0] == 1 && ReadyBandEdges[85] == 277 && ReadyBandEdges[86] == 280);
static_assert(ReadyLevelSteps[23] == 27162 && ReadyLevelSteps[24] == 35000);

} // namespace

ScaleRecord Scales;

void BuildScaleTables() {
  Scales.DbTable = ReadyDbTable;
  Scales.BandEdges = ReadyBandEdges;
  Scales.LevelSteps = ReadyLevelSteps;
}
