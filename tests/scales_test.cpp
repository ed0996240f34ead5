/*
 * Checks the three lookup tables that BuildScaleTables writes into the shared Scales, once against
 * numbers written out here and once against the same formulas run through the C library. The
 * fixture builds the tables before each test, so a test may overwrite them without harming the
 * next. The reference tables fill themselves when constructed and never touch Scales.
 */
#include "checks.h"
#include "scales.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tables' formulas evaluated at run time with the C library's logarithm,
// rounding half to even.
struct RunTimeTables {
  // Entry 0 stays 0, as the logarithm has no value there. The sizes must equal those in Scales, or
  // the comparisons do not compile.
  std::array<int32_t, 131> db{};
  std::array<int32_t, 101> bands{}, steps{};
  RunTimeTables() {
    const double ln10 = std::log(10.0);
    auto round = [](double x) { return static_cast<int32_t>(std::nearbyint(x)); };
    for (int i = 1; i <= 130; ++i)
      db[i] = round(60.0 * std::log(i * 0.0078125) / ln10) + 128;
    // Several i can round to one slot and the last one stays: 20 and 21 both give 46, which ends
    // as 21. Slots that no i reaches keep 0.
    for (int i = 1; i <= 280; ++i)
      bands[round(35.0 * std::log(double(i)) / ln10)] = i;
    for (int i = 1; i <= 35000; ++i)
      steps[round(5.3 * std::log(double(i)) / ln10)] = i;
    // Set after the loop, which leaves 1 in slot 0 (from i = 1) and nothing in slot 1, since i = 2
    // already rounds to 2.
    steps[0] = 0;
    steps[1] = 200;
  }
};

class ScaleTables : public ::testing::Test {
protected:
  void SetUp() override { BuildScaleTables(); }
};

TEST_F(ScaleTables, DbTableEntries) {
  const std::pair<int, int> expected[] = {
      {0, 0},     {1, 2},     {2, 20},    {3, 30},    {4, 38},    {5, 44},   {6, 48},
      {7, 52},    {8, 56},    {9, 59},    {16, 74},   {32, 92},   {64, 110}, {96, 121},
      {125, 127}, {126, 128}, {127, 128}, {128, 128}, {129, 128}, {130, 128}};
  for (auto [index, value] : expected)
    EXPECT_EQ(Scales.DbTable[index], value) << "DbTable[" << index << "]";
}

TEST_F(ScaleTables, BandEdgesWholeTable) {
  std::array<int32_t, 101> expected{};
  const std::pair<int, int> written[] = {
      {0, 1},    {11, 2},   {17, 3},   {21, 4},   {24, 5},   {27, 6},   {30, 7},   {32, 8},
      {33, 9},   {35, 10},  {36, 11},  {38, 12},  {39, 13},  {40, 14},  {41, 15},  {42, 16},
      {43, 17},  {44, 18},  {45, 19},  {46, 21},  {47, 22},  {48, 24},  {49, 25},  {50, 27},
      {51, 29},  {52, 31},  {53, 33},  {54, 36},  {55, 38},  {56, 41},  {57, 43},  {58, 46},
      {59, 50},  {60, 53},  {61, 57},  {62, 61},  {63, 65},  {64, 69},  {65, 74},  {66, 79},
      {67, 84},  {68, 90},  {69, 96},  {70, 103}, {71, 110}, {72, 117}, {73, 125}, {74, 134},
      {75, 143}, {76, 153}, {77, 163}, {78, 174}, {79, 186}, {80, 199}, {81, 213}, {82, 227},
      {83, 243}, {84, 259}, {85, 277}, {86, 280}};
  for (auto [index, value] : written)
    expected[index] = value;
  EXPECT_EQ(Scales.BandEdges, expected);
}

TEST_F(ScaleTables, LevelStepsWholeTable) {
  // The 76 entries not listed are 0 and are compared too.
  std::array<int32_t, 101> expected{0,    200,  2,    4,     7,     10,    16,   26,   40,
                                    62,   95,   147,  228,   352,   544,   840,  1297, 2003,
                                    3094, 4777, 7377, 11392, 17590, 27162, 35000};
  EXPECT_EQ(Scales.LevelSteps, expected);
  // 27162 gives about 23.499997, just under the half, and 27163 about 23.50008, so a small error
  // in the logarithm moves the edge.
  EXPECT_EQ(Scales.LevelSteps[23], 27162) << "needs double-precision logarithms";
}

TEST_F(ScaleTables, MatchTheFormulasEvaluatedAtRunTime) {
  const RunTimeTables reference;
  EXPECT_EQ(Scales.DbTable, reference.db);
  EXPECT_EQ(Scales.BandEdges, reference.bands);
  EXPECT_EQ(Scales.LevelSteps, reference.steps);
}

// Built again, over the built tables or over overwritten ones: the tables
// come back as the formulas give them.
TEST_F(ScaleTables, BuildPutsBackTheTablesWhateverTheyHeld) {
  const RunTimeTables reference;
  for (const bool overwritten : {false, true}) {
    const TestTrace trace(overwritten ? "overwritten" : "as built");
    if (overwritten) {
      // No built table holds -1, so an entry that the build skipped would show, also one that
      // should be 0.
      Scales.DbTable.fill(-1);
      Scales.BandEdges.fill(-1);
      Scales.LevelSteps.fill(-1);
    }
    BuildScaleTables();
    EXPECT_EQ(Scales.DbTable, reference.db);
    EXPECT_EQ(Scales.BandEdges, reference.bands);
    EXPECT_EQ(Scales.LevelSteps, reference.steps);
  }
}

} // namespace
