#include "analysis/artefact_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "artefacts/artefacts.h"

namespace kep::analysis {
namespace {

std::vector<std::int64_t> Recording(const std::string& name) {
  std::ifstream in(std::string(KEP_TEST_DATA_DIR) + "/rr/" + name);
  std::vector<std::int64_t> values;
  for (std::int64_t value; in >> value;) {
    values.push_back(value);
  }
  return values;
}

std::size_t FlaggedAtOnce(const std::vector<std::int64_t>& values) {
  std::size_t flagged = 0;
  for (const artefacts::Finding& finding : artefacts::Classify(values)) {
    flagged +=
        finding.kind != artefacts::Kind::kNormal && finding.kind != artefacts::Kind::kUnusable;
  }
  return flagged;
}

ScreenResult Screened(const std::vector<std::int64_t>& values, std::size_t gapAt = SIZE_MAX) {
  ArtefactScreen screen;
  for (std::size_t i = 0; i < values.size(); ++i) {
    readers::Reading reading;
    reading.ms = std::to_string(values[i]);
    reading.leftOutMs = i == gapAt ? 5000 : 0;
    screen.Add(reading);
  }
  return screen.Finish();
}

// Block by block the screen flags what the detection flags over the whole recording at once: a
// verdict needs the values within 54 of it, and each block has 128 on either side. The one
// difference may come from the first values, whose first difference is the mean over the block.
TEST(ArtefactScreen, BlocksFlagWhatTheWholeRecordingDoes) {
  constexpr std::size_t kStartReach = 54;  // verdicts the first difference can reach
  for (const char* name : {"nsr2db_nsr001.txt", "polar_s810_exercise_ectopic_40min.txt"}) {
    std::vector<std::int64_t> values = Recording(name);
    ASSERT_GT(values.size(), 1000u) << name;
    // Premature beats in every block, across the blocks' edges too.
    for (std::size_t i = 500; i < values.size(); i += 997) {
      values[i] = values[i] * 6 / 10;
      values[i + 1] = values[i + 1] * 14 / 10;
    }
    const ScreenResult result = Screened(values);
    EXPECT_EQ(result.valuesRead, values.size());
    const std::size_t whole = FlaggedAtOnce(values);
    EXPECT_GE(result.flagged + kStartReach, whole) << name;
    EXPECT_LE(result.flagged, whole + kStartReach) << name;
    if (values.size() <= ArtefactScreen::kBlock) {
      EXPECT_EQ(result.flagged, whole) << name;  // one block: the same classification
    }
  }
}

// Time left out starts a stretch of its own, as the correction treats it.
TEST(ArtefactScreen, LeftOutTimeStartsAStretch) {
  std::vector<std::int64_t> values = Recording("polar_s810_seated_rest_6min.txt");
  ASSERT_GT(values.size(), 400u);
  const std::size_t gap = 200;
  const std::vector<std::int64_t> first(values.begin(), values.begin() + gap);
  const std::vector<std::int64_t> second(values.begin() + gap, values.end());
  EXPECT_EQ(Screened(values, gap).flagged, FlaggedAtOnce(first) + FlaggedAtOnce(second));
}

TEST(ArtefactScreen, AdvisesTheCorrectionFromATenthFlagged) {
  const struct {
    std::size_t read;
    std::size_t flagged;
    bool advised;
  } cases[] = {{0, 0, false}, {1000, 99, false}, {1000, 100, true}, {3, 3, true}};
  for (const auto& c : cases) {
    EXPECT_EQ((ScreenResult{c.read, c.flagged}.CorrectionAdvised()), c.advised)
        << c.flagged << " of " << c.read;
  }
}

}  // namespace
}  // namespace kep::analysis
