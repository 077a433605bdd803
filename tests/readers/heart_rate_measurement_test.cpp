/*
 * Checks the heart rate measurement decoder against a table of packets and the interval conversion
 * against plain arithmetic. Each table row gives the bytes of one packet and either a fragment of
 * the expected refusal message or the five expected fields. The small helpers turn table text and
 * decoder enums into forms that compare directly.
 */
#include "readers/heart_rate_measurement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/readers/case_table.h"

namespace {

using kep::readers::DecodedPacket;
using kep::readers::DecodeHeartRateMeasurement;
using kep::readers::DescribePacketProblem;
using kep::readers::IntervalMs;
using kep::readers::SensorContact;
using kep_readers_test::ReadCaseTable;
using kep_readers_test::Split;
using kep_readers_test::TableCase;

std::vector<int> Ints(const std::string& list) {
  std::vector<int> values;
  // A lone dash stands for an empty list; std::stoi would throw on it.
  if (list != "-") {
    for (const std::string& part : Split(list, ' ')) {
      values.push_back(std::stoi(part));
    }
  }
  return values;
}

const char* ContactName(SensorContact contact) {
  switch (contact) {
    case SensorContact::kNotDetected:
      return "NOT_DETECTED";
    case SensorContact::kDetected:
      return "DETECTED";
    case SensorContact::kNotSupported:
      break;
  }
  return "NOT_SUPPORTED";
}

TEST(HeartRateMeasurementDecoder, DecodesOrRefusesEveryValueOfTheSharedTable) {
  const std::vector<TableCase> cases = ReadCaseTable(KEP_HEART_RATE_CASES);
  // Without this bound an empty table would let the loop below pass with nothing checked.
  ASSERT_GT(cases.size(), 20U) << "table " << KEP_HEART_RATE_CASES << " not read";
  for (const TableCase& row : cases) {
    SCOPED_TRACE("table line " + std::to_string(row.line));
    const DecodedPacket decoded = DecodeHeartRateMeasurement(row.value.data(), row.value.size());
    // One column means the packet must be refused, and the column is text that the message must
    // contain. An accepted packet has five: heart rate, contact, energy, raw intervals, and the
    // same intervals in ms.
    if (row.columns.size() == 1) {
      ASSERT_FALSE(decoded.measurement);
      ASSERT_TRUE(decoded.problem);
      const std::string message = DescribePacketProblem(*decoded.problem);
      EXPECT_NE(message.find(row.columns[0]), std::string::npos) << message;
      continue;
    }
    ASSERT_EQ(row.columns.size(), 5U);
    ASSERT_TRUE(decoded.measurement) << DescribePacketProblem(*decoded.problem);
    const auto& measurement = *decoded.measurement;
    EXPECT_EQ(measurement.heartRate, std::stoi(row.columns[0]));
    EXPECT_STREQ(ContactName(measurement.contact), row.columns[1].c_str());
    if (row.columns[2] == "-") {
      EXPECT_FALSE(measurement.energyExpended);
    } else {
      // An empty optional equals no number, so a missing energy value fails here too.
      EXPECT_EQ(measurement.energyExpended, std::stoi(row.columns[2]));
    }
    std::vector<int> raw(measurement.rawIntervals.begin(), measurement.rawIntervals.end());
    std::vector<int> ms;
    for (std::uint16_t interval : measurement.rawIntervals) {
      ms.push_back(IntervalMs(interval));
    }
    EXPECT_EQ(raw, Ints(row.columns[3]));
    EXPECT_EQ(ms, Ints(row.columns[4]));
  }
}

// Every raw value: within half a ms of the exact quotient, and an exact half rounded up.
TEST(HeartRateMeasurementDecoder, RoundsEveryRawIntervalToTheNearestMsHalvesUp) {
  // The counter is wider than 16 bits because a 16-bit one would wrap to 0 after 0xFFFF and never
  // end the loop.
  for (unsigned raw = 0; raw <= 0xFFFF; ++raw) {
    const int ms = IntervalMs(static_cast<std::uint16_t>(raw));
    // Scaling by 2 * 1024 keeps the check in integers. Raw 64 is exactly 62.5 ms: 63 gives 129024
    // - 128000 = 1024, which is allowed, while 62 would give -1024, which is refused.
    const long long twiceErrorTimes1024 = 2LL * ms * 1024 - 2LL * raw * 1000;  // 2*(ms - exact)
    ASSERT_GT(twiceErrorTimes1024, -1024) << raw;
    ASSERT_LE(twiceErrorTimes1024, 1024) << raw;  // a half goes up
  }
}

}  // namespace
