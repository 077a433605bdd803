/*
 * Checks the PMD ECG frame decoder in two ways: against a table of frames with their expected
 * results, and against frames that a small encoder in the test writes from random samples. The
 * table pins down refusals with their offsets and messages, and the random frames cover the value
 * range and many lengths.
 */
#include "readers/pmd_ecg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/readers/case_table.h"

namespace {

using kep::readers::DecodedPmdFrame;
using kep::readers::DecodePmdEcgFrame;
using kep::readers::DescribePmdFrameProblem;
using kep_readers_test::ReadCaseTable;
using kep_readers_test::Split;
using kep_readers_test::TableCase;

std::vector<std::int32_t> Samples(const std::string& list) {
  std::vector<std::int32_t> values;
  for (const std::string& part : Split(list, ' ')) {
    values.push_back(std::stoi(part));
  }
  return values;
}

TEST(PmdEcgDecoder, DecodesOrRefusesEveryFrameOfTheSharedTable) {
  const std::vector<TableCase> cases = ReadCaseTable(KEP_PMD_ECG_CASES);
  ASSERT_GT(cases.size(), 15U) << "table " << KEP_PMD_ECG_CASES << " not read";
  for (const TableCase& row : cases) {
    SCOPED_TRACE("table line " + std::to_string(row.line));
    // The first column is "refused" or "ok". After "refused" come the offset of the problem and a
    // fragment of its message; after "ok" come the time stamp and the samples, separated by
    // spaces.
    ASSERT_EQ(row.columns.size(), 3U);
    const DecodedPmdFrame decoded = DecodePmdEcgFrame(row.value.data(), row.value.size());
    if (row.columns[0] == "refused") {
      ASSERT_FALSE(decoded.frame);
      ASSERT_TRUE(decoded.problem);
      EXPECT_EQ(decoded.problem->offset, std::stoul(row.columns[1]));
      EXPECT_EQ(decoded.problem->size, row.value.size());
      const std::string message = DescribePmdFrameProblem(*decoded.problem);
      EXPECT_NE(message.find(row.columns[2]), std::string::npos) << message;
      continue;
    }
    ASSERT_EQ(row.columns[0], "ok");
    ASSERT_TRUE(decoded.frame) << DescribePmdFrameProblem(*decoded.problem);
    EXPECT_FALSE(decoded.problem);
    EXPECT_EQ(decoded.frame->timeStampNs, std::stoull(row.columns[1]));
    EXPECT_EQ(decoded.frame->samplesUv, Samples(row.columns[2]));
  }
}

// Frames written by an independent encoder from random samples over the whole 24-bit range, of
// every length up to a long notification, decode to what was written.
TEST(PmdEcgDecoder, DecodesWhatAnEncoderWrote) {
  constexpr int kLongestFrame = 244;  // samples: a 733-byte notification
  // The fixed seed makes a failure repeat on the next run with the same standard library.
  std::mt19937_64 random(20270101);
  std::uniform_int_distribution<std::int32_t> sample(-(1 << 23), (1 << 23) - 1);
  for (int count = 1; count <= kLongestFrame; ++count) {
    const std::uint64_t timeStamp = random();
    // The frame is a zero byte, the 64-bit time stamp with its low byte first, another zero byte,
    // then three bytes a sample. One with n samples takes 10 + 3n bytes, so 13 for a single
    // sample.
    std::vector<std::uint8_t> frame{0};
    for (int shift = 0; shift < 64; shift += 8) {
      frame.push_back(static_cast<std::uint8_t>(timeStamp >> shift));
    }
    frame.push_back(0);
    std::vector<std::int32_t> written;
    for (int i = 0; i < count; ++i) {
      written.push_back(sample(random));
      // Converting to unsigned before masking keeps the two's complement bits: -1 becomes 0xFFFFFF
      // and goes out as three 0xFF bytes. The decoder has to extend the sign from bit 23 to get -1
      // back, since written holds the full 32-bit value.
      const std::uint32_t bits = static_cast<std::uint32_t>(written.back()) & 0xFFFFFF;
      for (int shift = 0; shift < 24; shift += 8) {
        frame.push_back(static_cast<std::uint8_t>(bits >> shift));
      }
    }
    const DecodedPmdFrame decoded = DecodePmdEcgFrame(frame.data(), frame.size());
    ASSERT_TRUE(decoded.frame) << count;
    EXPECT_EQ(decoded.frame->timeStampNs, timeStamp) << count;
    EXPECT_EQ(decoded.frame->samplesUv, written) << count;
  }
}

}  // namespace
