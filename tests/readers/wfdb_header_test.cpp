/*
 * Runs header texts through ReadWfdbHeader and checks the sampling frequency, the line it came
 * from and the error text. Two tables hold the accepted and the refused texts, and a last test
 * reads a real header from the test data. A result carries either a frequency or an error, and the
 * tests check both sides of that.
 */
#include <gtest/gtest.h>

#include <string>

#include "readers/wfdb_reader.h"
#include "tests/readers/reader_test_util.h"

namespace {

using kep::readers::MemorySource;
using kep::readers::ReadWfdbHeader;

TEST(WfdbHeader, TakesTheFrequencyFromTheRecordLine) {
  struct Case {
    const char* text;
    const char* frequency;
    std::size_t line;
  };
  // Named rather than built inside the table, because the cases hold bare pointers from c_str()
  // that must stay valid through the loop.
  const std::string longComment = "#" + std::string(70000, 'x') + "\n100 2 360\n";
  const Case cases[] = {
      {"100 2 360 650000\n100.dat 212 200 11 1024 995 -22131 0 MLII\n", "360", 1},
      {longComment.c_str(), "360", 2},  // comments are read past, however long
      {"# comment\n\n  # indented comment\n100 2 360 650000\n", "360", 4},
      {"rec 1 128.5/1000(0) 3000 12:00:00 01/01/2000\r\nrec.dat 16\r\n", "128.5", 1},
      {"multi/3 2 250/25\n", "250", 1},
      {"rec\t2\t500\n", "500", 1},
      {"rec 2\n", "250", 1},  // no frequency: 250 Hz
      {"rec 2", "250", 1},    // no line end
  };
  for (const Case& c : cases) {
    MemorySource source(c.text);
    const auto header = ReadWfdbHeader(source);
    // ASSERT ends the test here, since the next check dereferences the frequency.
    ASSERT_TRUE(header.samplingFrequency) << c.text << header.error;
    EXPECT_EQ(header.samplingFrequency->text, c.frequency) << c.text;
    EXPECT_EQ(header.line, c.line) << c.text;
    EXPECT_TRUE(header.error.empty());
  }
}

// The line number is that of the faulty record line, counting comment lines before it, and 0 if
// the text holds no record line at all.
TEST(WfdbHeader, ReportsAMissingRecordLineOrABadFrequency) {
  struct Case {
    const char* text;
    std::size_t line;
    const char* error;
  };
  const std::string longLine = "#\n100 2 360 " + std::string(70000, '0') + "\n";
  // Quoted as far as messages quote input: 57 bytes and an ellipsis.
  const std::string tooLong = "line longer than 65536 bytes: \"" + longLine.substr(2, 57) + "...\"";
  const Case cases[] = {
      {"", 0, "no record line (only comments and blank lines)"},
      {longLine.c_str(), 2, tooLong.c_str()},
      {"# only\n\n# comments\n", 0, "no record line (only comments and blank lines)"},
      {"100 2 0 650000\n", 1, "sampling frequency is not a positive number: \"0\""},
      {"100 2 -360\n", 1, "sampling frequency is not a positive number: \"-360\""},
      {"#\n100 2 fast\n", 2, "sampling frequency is not a positive number: \"fast\""},
      {"100 2 /1000\n", 1, "sampling frequency is not a positive number: \"\""},
      {"100 2 360.0000001\n", 1,
       "sampling frequency \"360.0000001\" is beyond exact conversion (more than 6 decimals or "
       "above 2147483648)"},
  };
  for (const Case& c : cases) {
    MemorySource source(c.text);
    const auto header = ReadWfdbHeader(source);
    EXPECT_FALSE(header.samplingFrequency) << c.text;
    EXPECT_EQ(header.error, c.error) << c.text;
    EXPECT_EQ(header.line, c.line) << c.text;
  }
}

TEST(WfdbHeader, ReadsTheRealRecordHeader) {
  const std::string text = kep_readers_test::ReadFile(kep_readers_test::DataPath("wfdb/100.hea"));
  MemorySource source(text);
  const auto header = ReadWfdbHeader(source);
  ASSERT_TRUE(header.samplingFrequency) << header.error;
  EXPECT_EQ(header.samplingFrequency->text, "360");
  EXPECT_EQ(header.line, 2u);  // after the comment line
}

}  // namespace
