/*
 * Checks the reader of HRM recordings, which hands out the R-R intervals under [HRData] one by one
 * and accepts them only when [Params] has said Interval=238 before. The Decode helpers drain a
 * reader into values, line numbers and a possible error. Tables of short texts cover the rules and
 * the refusals, and real recordings are compared with interval lists stored separately.
 */
#include "readers/hrm_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/readers/reader_test_util.h"

namespace {

using kep::readers::ByteSource;
using kep::readers::HrmError;
using kep::readers::HrmInterval;
using kep::readers::HrmReader;
using kep::readers::MemorySource;
using kep_readers_test::TrickleSource;

struct Decoded {
  // Kept as text because the reader sets no upper limit: a value of 23 digits comes through whole.
  // Entry i of lines is the source line of entry i here.
  std::vector<std::string> ms;
  std::vector<std::size_t> lines;
  std::optional<HrmError> error;
};

Decoded Decode(ByteSource& source) {
  HrmReader reader(source);
  Decoded decoded;
  for (HrmInterval interval; reader.Next(interval);) {
    decoded.ms.push_back(interval.ms);
    decoded.lines.push_back(interval.line);
  }
  // Asked for only after Next has returned false, which happens both at the end of the data and at
  // a fault; the error tells the two apart.
  decoded.error = reader.Error();
  return decoded;
}

Decoded Decode(const std::string& text) {
  TrickleSource source(text);
  return Decode(source);
}

// Adds no lines, so the expected line numbers hold for both kinds of line end.
std::string WithCrlf(const std::string& text) {
  std::string crlf;
  for (const char c : text) {
    crlf += c == '\n' ? "\r\n" : std::string(1, c);
  }
  return crlf;
}

constexpr const char* kRrParams = "[Params]\nVersion=106\nMonitor=13\nInterval=238\n\n";

TEST(HrmReader, ReadsTheRrIntervalsOfHrData) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> ms;
    std::vector<std::size_t> lines;
  };
  // A std::string, so that + can join it to literals; two pointers cannot be added.
  const std::string rr = kRrParams;
  const Case cases[] = {
      {"R-R file", rr + "[Note]\n812\n\n[HRData]\n812\n790\n", {"812", "790"}, {10, 11}},
      {"blank lines, blanks and leading zeros",
       rr + "[HRData]\n 812 \n\n0790\n0\n\n",
       {"812", "790", "0"},
       {7, 9, 10}},
      {"no line end at the end", rr + "[HRData]\n812\n790", {"812", "790"}, {7, 8}},
      {"ends at the next section", rr + "[HRData]\n812\n[Extra]\nx=1\n", {"812"}, {7}},
      {"values of any size",
       rr + "[HRData]\n99999999999999999999999\n",
       {"99999999999999999999999"},
       {7}},
      {"Interval with blanks", "[Params]\nInterval = 238\n[HRData]\n700\n", {"700"}, {4}},
      {"empty HRData", rr + "[HRData]\n", {}, {}},
      {"Interval outside Params is not the recording's",
       "[Note]\nInterval=5\n[Params]\nInterval=238\n[HRData]\n700\n",
       {"700"},
       {6}},
  };
  for (const Case& c : cases) {
    // Each text is read with LF and with CRLF line ends and must give the same values and lines.
    for (const std::string& text : {c.text, WithCrlf(c.text)}) {
      const Decoded decoded = Decode(text);
      EXPECT_FALSE(decoded.error) << c.name << ": " << decoded.error->message;
      EXPECT_EQ(decoded.ms, c.ms) << c.name;
      EXPECT_EQ(decoded.lines, c.lines) << c.name;
    }
  }
}

TEST(HrmReader, RefusesHeartRatesMissingDataAndValuesThatAreNotWholeNumbers) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t line;
    const char* message;
  };
  const std::string rr = kRrParams;
  const Case cases[] = {
      {"heart-rate mode", "[Params]\nVersion=106\nInterval=5\n[HRData]\n72\n", 3,
       "recorded in heart-rate mode (Interval=5): [HRData] holds heart rates every 5 s, not RR "
       "intervals"},
      {"no HRData", rr + "[Note]\n", 0, "no [HRData] section"},
      {"empty file", "", 0, "no [HRData] section"},
      {"no Interval before HRData", "[Params]\nVersion=106\n[HRData]\n812\n", 3,
       "[HRData] without Interval=238 in [Params] before it: cannot tell R-R intervals from heart "
       "rates"},
      {"Interval not a number", "[Params]\nInterval=R-R\n", 2,
       "Interval is not a whole number: \"R-R\""},
      {"decimal value", rr + "[HRData]\n812\n812.5\n", 8, "not a whole number of ms: \"812.5\""},
      {"negative value", rr + "[HRData]\n-812\n", 7, "not a whole number of ms: \"-812\""},
      {"two columns", rr + "[HRData]\n812\t5\n", 7, "not a whole number of ms: \"812\\x095\""},
      {"text", rr + "[HRData]\nabc\n", 7, "not a whole number of ms: \"abc\""},
      {"line beyond the longest", rr + "[HRData]\n812\n" + std::string(70000, '9') + "\n", 8,
       "line longer than 65536 bytes: "
       "\"999999999999999999999999999999999999999999999999999999999...\""},
  };
  for (const Case& c : cases) {
    const Decoded decoded = Decode(c.text);
    ASSERT_TRUE(decoded.error) << c.name;
    EXPECT_EQ(decoded.error->line, c.line) << c.name;
    EXPECT_EQ(decoded.error->message, c.message) << c.name;
  }
}

std::vector<std::int64_t> ReadHrm(const std::string& relative) {
  const std::string text = kep_readers_test::ReadFile(kep_readers_test::DataPath(relative));
  MemorySource source(text);
  const Decoded decoded = Decode(source);
  // A failed expectation does not stop the helper, so the values read up to the error are still
  // returned and compared.
  EXPECT_FALSE(decoded.error) << relative << ": " << decoded.error->message;
  std::vector<std::int64_t> values;
  for (const std::string& ms : decoded.ms) {
    // Throws on a value beyond 64 bits, which is why this helper suits real recordings and not the
    // table rows above.
    values.push_back(std::stoll(ms));
  }
  return values;
}

TEST(HrmReader, NoisyRecordingGivesTheEctopicExerciseList) {
  EXPECT_EQ(ReadHrm("polar_hrm/noisy_rri.hrm"),
            kep_readers_test::ReadRrList("rr/polar_s810_exercise_ectopic_40min.txt"));
}

TEST(HrmReader, ExerciseRecordingStartsWithTheSeatedRestList) {
  const std::vector<std::int64_t> values = ReadHrm("polar_hrm/exercise_rri.hrm");
  const std::vector<std::int64_t> rest =
      kep_readers_test::ReadRrList("rr/polar_s810_seated_rest_6min.txt");
  // Both sizes are asserted first, as the comparison below steps 465 values into the longer
  // recording and must not run past its end.
  ASSERT_EQ(rest.size(), 465u);
  ASSERT_EQ(values.size(), 4117u);
  EXPECT_EQ(std::vector<std::int64_t>(values.begin(), values.begin() + 465), rest);
}

}  // namespace
