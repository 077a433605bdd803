/*
 * Checks the norm databases that scores are measured against: which one a selector yields, which
 * band an age falls into and which mean and deviation that band holds. GetStressDB turns a
 * selector into an object of one of two classes. Its GetAgeMu and GetAgeStd turn an age into a row
 * through the virtual GetAgeIndex, so the tests go from selector to band to table values.
 */
#include <climits>
#include <cstring>
#include <memory>

#include <ostream>

#include <gtest/gtest.h>

#include "engine/stress_analyzer.h"
#include "engine/stress_db.h"
#include "tests/reference/norm_tables.h"

namespace {

struct SelectorCase {
  int selector;
  int type;
  const char* name;
};
std::ostream& operator<<(std::ostream& os, const SelectorCase& c) {
  return os << "selector " << c.selector;
}

class StressDBFactoryTest : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(StressDBFactoryTest, SelectorOneIsHeartMathEverythingElseIsKep) {
  CKEPStressAnalyzer analyzer;
  // The caller owns what GetStressDB returns, and the unique_ptr deletes it even when an assertion
  // ends the test early.
  std::unique_ptr<CStressDB> db(analyzer.GetStressDB(GetParam().selector));
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->m_type, GetParam().type);
  EXPECT_STREQ(db->m_name, GetParam().name);
  if (GetParam().type == 1) {
    // The type id and name are plain fields, so the cast checks separately that the object has the
    // class they announce.
    EXPECT_NE(dynamic_cast<CHeartMathStressDB*>(db.get()), nullptr);
  } else {
    EXPECT_NE(dynamic_cast<CKEPStressDB*>(db.get()), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Selectors, StressDBFactoryTest,
    ::testing::Values(SelectorCase{1, 1, "HEARTMATH DB"}, SelectorCase{0, 0, "KEP DB"},
                      SelectorCase{2, 0, "KEP DB"}, SelectorCase{-1, 0, "KEP DB"},
                      SelectorCase{INT_MAX, 0, "KEP DB"}, SelectorCase{INT_MIN, 0, "KEP DB"}));

struct AgeBandCase {
  int age;
  int heartMathBand;
  int kepBand;
};
std::ostream& operator<<(std::ostream& os, const AgeBandCase& c) {
  return os << "age " << c.age;
}

class StressDBAgeBandTest : public ::testing::TestWithParam<AgeBandCase> {};

TEST_P(StressDBAgeBandTest, MapsEveryAgeToABand) {
  CHeartMathStressDB heartMath;
  CKEPStressDB kep;
  EXPECT_EQ(heartMath.GetAgeIndex(GetParam().age), GetParam().heartMathBand);
  EXPECT_EQ(kep.GetAgeIndex(GetParam().age), GetParam().kepBand);
}

// Bands are ten years wide from 20 on, and everything younger shares band 0. The tables part at
// 70: HeartMath goes on to band 7 from 80, while KEP stays in band 5.
INSTANTIATE_TEST_SUITE_P(
    Ages, StressDBAgeBandTest,
    ::testing::Values(AgeBandCase{INT_MIN, 0, 0}, AgeBandCase{-5, 0, 0}, AgeBandCase{0, 0, 0},
                      AgeBandCase{9, 0, 0}, AgeBandCase{10, 0, 0}, AgeBandCase{19, 0, 0},
                      AgeBandCase{20, 1, 1}, AgeBandCase{35, 2, 2}, AgeBandCase{49, 3, 3},
                      AgeBandCase{59, 4, 4}, AgeBandCase{60, 5, 5}, AgeBandCase{69, 5, 5},
                      AgeBandCase{70, 6, 5}, AgeBandCase{79, 6, 5}, AgeBandCase{80, 7, 5},
                      AgeBandCase{89, 7, 5}, AgeBandCase{90, 7, 5}, AgeBandCase{INT_MAX, 7, 5}));

// Every band of both tables, looked up through an age inside it, against the built-in norms.
TEST(StressDBLookupTest, TablesHoldTheBuiltInNorms) {
  const auto& heartMath = kep_test::kHeartMathNorms;
  const auto& kep = kep_test::kKepNorms;
  CHeartMathStressDB heartMathDB;
  CKEPStressDB kepDB;
  for (int band = 0; band < 8; ++band) {
    // The middle of each band: 15 for band 0, 25 for band 1, up to 85 for band 7.
    const int age = 15 + 10 * band;
    EXPECT_EQ(heartMathDB.GetAgeMu(age), heartMath[band].mu) << "age " << age;
    EXPECT_EQ(heartMathDB.GetAgeStd(age), heartMath[band].sd) << "age " << age;
  }
  for (int band = 0; band < 6; ++band) {
    const int age = 15 + 10 * band;
    EXPECT_EQ(kepDB.GetAgeMu(age), kep[band].mu) << "age " << age;
    EXPECT_EQ(kepDB.GetAgeStd(age), kep[band].sd) << "age " << age;
  }
  // Literal figures, so that an error shared by the engine and the reference tables still shows.
  // Age 72 reads KEP's last row and age 0 its first.
  EXPECT_EQ(heartMathDB.GetAgeMu(35), 3.7059);
  EXPECT_EQ(heartMathDB.GetAgeStd(35), 0.60428);
  EXPECT_EQ(kepDB.GetAgeMu(72), 4.39557);
  EXPECT_EQ(kepDB.GetAgeStd(72), 0.76533);
  EXPECT_EQ(kepDB.GetAgeMu(0), 3.209303);
  EXPECT_EQ(kepDB.GetAgeStd(0), 0.47866);
}

// The lookups reach GetAgeIndex through the vtable, so a subclass that rebands changes them.
TEST(StressDBLookupTest, LookupUsesTheVirtualBandIndex) {
  // Age 0 belongs to band 0 with a mean of 3.209303; the override has to turn that into the
  // 4.39557 of band 5.
  struct AlwaysTopBand : CKEPStressDB {
    int GetAgeIndex(int) override { return 5; }
  };
  AlwaysTopBand db;
  CStressDB& base = db;
  EXPECT_EQ(base.GetAgeMu(0), 4.39557);
  EXPECT_EQ(base.GetAgeStd(0), 0.76533);
}

}  // namespace
