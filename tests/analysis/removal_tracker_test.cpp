// Naming the intervals an outlier pass removed, from the series before and after it.
#include "analysis/removal_tracker.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace kep::analysis {
namespace {

// One outlier pass as the tracker sees it. The newest value takes the position after those in
// before: with before {800, 1300, 810} and newest 805 the positions run from 0 to 3, and 1300
// missing from after gives {1}.
struct PassCase {
  const char* what;
  std::vector<unsigned> before;  // values accepted without a removal, positions 0, 1, ...
  unsigned newest;
  std::size_t removed;
  std::vector<unsigned> after;
  std::vector<std::size_t> expected;
};

TEST(RemovalTracker, NamesTheIntervalsAPassRemoved) {
  const std::vector<PassCase> cases = {
      {"only the newest", {800, 810}, 1500, 1, {800, 810}, {2}},
      {"an older one", {800, 1300, 810}, 805, 1, {800, 810, 805}, {1}},
      {"equal values together", {1300, 800, 1300, 790}, 800, 2, {800, 790, 800}, {0, 2}},
      {"the newest and its twin", {800, 1300}, 1300, 2, {800}, {1, 2}},
      {"an older one, the newest equal to the last kept", {1300, 800}, 800, 1, {800, 800}, {0}},
      {"everything", {900, 905}, 1500, 3, {}, {0, 1, 2}},
  };
  for (const PassCase& c : cases) {
    RemovalTracker tracker;
    std::vector<unsigned> stored;
    // Feeding the earlier values one by one lets the tracker hold the series before the pass; with
    // nothing removed it must name nothing.
    for (std::size_t i = 0; i < c.before.size(); ++i) {
      stored.push_back(c.before[i]);
      EXPECT_TRUE(tracker.Accepted(i, c.before[i], 0, stored).empty()) << c.what;
    }
    EXPECT_EQ(tracker.Accepted(c.before.size(), c.newest, c.removed, c.after), c.expected)
        << c.what;
  }
}

TEST(RemovalTracker, ForgetsTheSeriesOnReset) {
  RemovalTracker tracker;
  (void)tracker.Accepted(0, 1300, 0, {1300});
  tracker.Reset();
  // The stored series passed here lacks the 1300 accepted earlier, which fits only a tracker that
  // has forgotten it. Positions still come from the caller and run on.
  EXPECT_EQ(tracker.Accepted(1, 800, 0, {800}), std::vector<std::size_t>{});
  EXPECT_EQ(tracker.Accepted(2, 1500, 1, {800}), std::vector<std::size_t>{2});
}

}  // namespace
}  // namespace kep::analysis
