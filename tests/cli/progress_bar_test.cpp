/*
 * Compares the progress line with literal text, table-driven, so each padding space counts, and
 * covers long names and control characters.
 */
#include "cli/progress_bar.h"

#include <gtest/gtest.h>

#include <string>

namespace kep::cli {
namespace {

TEST(ProgressLine, ShowsDoneOfTotalTheInputAndTheTimes) {
  // The bar has 20 cells and rounds down: 59 of 60 fills 19, 1 of 3 fills 6. Time left scales the
  // elapsed time: 12 s * 45 / 15 = 36 s.
  const struct {
    std::size_t done, total;
    std::string current;
    double elapsed;
    std::string line;
  } cases[] = {
      {0, 60, "a.txt", 0.4, "[                    ] 0/60 a.txt  0:00 elapsed, ? left"},
      {15, 60, "db/100.atr", 12.0,
       "[#####               ] 15/60 db/100.atr  0:12 elapsed, 0:36 left"},
      {59, 60, "x", 3599.0, "[################### ] 59/60 x  59:59 elapsed, 1:01 left"},
      {60, 60, "x", 7384.0, "[####################] 60/60 x  2:03:04 elapsed, 0:00 left"},
      {1, 3, std::string(50, 'n') + ".txt", 1.0,
       "[######              ] 1/3 ..." + std::string(33, 'n') + ".txt  0:01 elapsed, 0:02 left"},
      {0, 1, "bad\nname", 0.0, "[                    ] 0/1 bad\\x0aname  0:00 elapsed, ? left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressLine(c.done, c.total, c.current, c.elapsed), c.line);
  }
}

}  // namespace
}  // namespace kep::cli
