// Golden vectors: the analyzer's results for a fixed table of series, compared bit for bit.
//
// The expected values in golden_vectors.inc were computed once by generate_golden.py with exact
// rational arithmetic, rounding to the nearest double after every operation in the analyzer's
// order (no fused multiply-add); they do not come from this library. The same table must pass on
// every architecture and compiler the library ships for, so a build that contracts
// m2 - mean * mean into a fused multiply-subtract, computes in extended precision or reorders the
// arithmetic fails here. Cases marked fusedDiffers change their m_std under such a fused variance;
// the fused value is in the table, and the failure message names it when a build produces it.
//
// The scores assume a C library log that rounds correctly for these inputs: the generator only
// admits cases whose exact logarithm lies at least 0.1 units in the last place from a rounding
// midpoint, well beyond glibc's error of about 0.52 units.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "engine/stress_analyzer.h"
#include "tests/reference/bit_pattern.h"

namespace {

struct ScoreVector {
  int age;
  int selector;
  double score;
  double rawScore;
  int index;
};

struct GoldenCase {
  const char* name;
  int windowMs;
  std::vector<unsigned> rris;
  int total;  // result of the last AddRRI
  std::size_t size;
  double mean;
  double std;
  double rmssd;
  std::vector<ScoreVector> scores;
  bool fusedDiffers;
  double fusedStd;  // m_std when the variance term is fused
};

const GoldenCase kCases[] = {
#include "golden_vectors.inc"
};

std::ostream& operator<<(std::ostream& os, const GoldenCase& c) {
  return os << c.name;
}

using kep_test::Bits;

std::string Hex(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

::testing::AssertionResult SameBits(double actual, double expected) {
  if (Bits(actual) == Bits(expected)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << Hex(actual) << ", expected " << Hex(expected);
}

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, SeriesStatisticsMatchBitForBit) {
  const GoldenCase& c = GetParam();
  CKEPStressAnalyzer analyzer(c.windowMs);
  int total = 0;
  for (unsigned rri : c.rris) {
    total = analyzer.AddRRI(rri);
  }
  EXPECT_EQ(total, c.total);
  EXPECT_EQ(analyzer.m_rris.size(), c.size);
  EXPECT_TRUE(SameBits(analyzer.m_mean, c.mean)) << "m_mean";
  EXPECT_TRUE(SameBits(analyzer.m_std, c.std))
      << "m_std"
      << (c.fusedDiffers && Bits(analyzer.m_std) == Bits(c.fusedStd)
              ? ": the value of a fused multiply-subtract; is the engine built with "
                "-ffp-contract=off?"
              : "");
  EXPECT_TRUE(SameBits(analyzer.CalcRMSSD(), c.rmssd)) << "CalcRMSSD";
}

TEST_P(GoldenTest, ScoresMatchBitForBit) {
  const GoldenCase& c = GetParam();
  CKEPStressAnalyzer analyzer(c.windowMs);
  for (unsigned rri : c.rris) {
    (void)analyzer.AddRRI(rri);
  }
  for (const ScoreVector& s : c.scores) {
    SCOPED_TRACE("age " + std::to_string(s.age) + ", selector " + std::to_string(s.selector));
    EXPECT_TRUE(SameBits(analyzer.CalcStressScore(s.age, s.selector), s.score));
    EXPECT_TRUE(SameBits(analyzer.m_rawScore, s.rawScore)) << "m_rawScore";
    EXPECT_EQ(analyzer.GetStressIndex(), s.index);
  }
}

std::string CaseName(const ::testing::TestParamInfo<GoldenCase>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const char* p = info.param.name; *p != '\0'; ++p) {
    const char ch = *p;
    const bool alnum =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    name += alnum ? ch : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, GoldenTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
