#include "input_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kep_readers {
namespace {

using Values = std::vector<std::pair<std::size_t, std::string>>;  // line, ms

Values LinesAndValues(const ReadResult& result) {
  Values values;
  for (const Reading& reading : result.readings) {
    values.emplace_back(reading.at.line, reading.ms);
  }
  return values;
}

ReadOptions Column(std::size_t index) {
  ReadOptions options;
  options.column.kind = ColumnChoice::Kind::kIndex;
  options.column.index = index;
  return options;
}

ReadOptions Column(const std::string& name) {
  ReadOptions options;
  options.column.kind = ColumnChoice::Kind::kName;
  options.column.name = name;
  return options;
}

ReadOptions InUnit(Unit unit) {
  ReadOptions options;
  options.unit = unit;
  return options;
}

struct LayoutCase {
  const char* name;
  std::string content;
  ReadOptions options;
  Values expected;
};

TEST(ReadIntervals, ReadsEveryLayoutWithSourceLineNumbers) {
  const LayoutCase cases[] = {
      {"comments, blanks, CRLF, padding",
       "# exported\n\n800\r\n  810 \n#x\n790",
       {},
       {{3, "800"}, {4, "810"}, {6, "790"}}},
      {"single column with header", "RR\n800\n810\n", {}, {{2, "800"}, {3, "810"}}},
      {"comma table by name", "time,rr\n0,800\n1,810\n", Column("rr"), {{2, "800"}, {3, "810"}}},
      {"semicolon table by index", "1;800;x\n2;810;y\n", Column(2), {{1, "800"}, {2, "810"}}},
      {"tab table, quoted header", "\"t\"\t\"RR\"\n0\t800\n", Column("RR"), {{2, "800"}}},
      {"blank-separated table", "0.0  800\n0.8\t 810\n", Column(2), {{1, "800"}, {2, "810"}}},
      {"other columns may be short or empty",
       "a,b\n800,\n810,x,y\n",
       Column(1),
       {{2, "800"}, {3, "810"}}},
      {"decimals rounded", "800.5\n810.49\n", {}, {{1, "801"}, {2, "810"}}},
      {"header only", "RR\n", {}, {}},
      {"empty", "", {}, {}},
  };
  for (const LayoutCase& c : cases) {
    const ReadResult result = ReadIntervals(c.content, c.options);
    ASSERT_FALSE(result.error) << c.name << ": " << result.error->message;
    EXPECT_EQ(LinesAndValues(result), c.expected) << c.name;
  }
}

struct ErrorCase {
  std::string content;
  ReadOptions options;
  std::size_t line;
  const char* message;
};

TEST(ReadIntervals, ReportsTheFirstMalformedLineAndWhatIsWrong) {
  const ErrorCase cases[] = {
      {"800\n810\n12a\n", {}, 3, "not a number: \"12a\""},
      {"800\n1e999\n", {}, 2, "not a number: \"1e999\""},
      {"nan\n800\n", {}, 1, "not a number: \"nan\""},  // not taken for a header
      {"Inf\n", {}, 1, "not a number: \"Inf\""},
      {"0x1F\n", {}, 1, "not a number: \"0x1F\""},
      {"800\n810\nRR\n", {}, 3, "not a number: \"RR\""},  // a header only comes first
      {"800\n8\x01\n", {}, 2, "not a number: \"8\\x01\""},
      {"800 810\n", {}, 1, "2 fields in \"800 810\"; choose the column with --column"},
      {"time,rr\n0,800\n", {}, 2, "2 fields in \"0,800\""},
      {"800,\n810,\n", {}, 1, "2 fields in \"800,\""},  // a trailing delimiter
      {"time,rr\n0,800\n", Column("RR"), 1,
       "no column named \"RR\" in the header line \"time,rr\""},
      {"800\n810\n", Column("rr"), 1, "no column named \"rr\""},
      {"rr,rr\n800,810\n", Column("rr"), 1, "appears more than once"},
      {"0;800\n1\n", Column(2), 2, "no column 2 in \"1\" (1 fields)"},
      {"a,b\n0,\n", Column(2), 2, "empty value in column 2 of \"0,\""},
      {"\"\"\n", {}, 1, "empty value in column 1"},
      {std::string(100, '7') + "x\n", {}, 1, "not a number: \"7777"},
  };
  for (const ErrorCase& c : cases) {
    const ReadResult result = ReadIntervals(c.content, c.options);
    ASSERT_TRUE(result.error) << c.content;
    EXPECT_EQ(result.error->line, c.line) << c.content;
    EXPECT_NE(result.error->message.find(c.message), std::string::npos)
        << c.content << " gave: " << result.error->message;
    EXPECT_LT(result.error->message.size(), 200u) << "long text is shortened";
  }
}

TEST(ReadIntervals, ReadsSecondsWhenEveryValueIsBelowTenUnlessTheUnitIsGiven) {
  const ReadResult detected = ReadIntervals("0.8125\n0.8\n0.79\n", {});
  EXPECT_TRUE(detected.seconds);
  EXPECT_TRUE(detected.secondsDetected);
  EXPECT_EQ(LinesAndValues(detected), (Values{{1, "813"}, {2, "800"}, {3, "790"}}));

  const ReadResult oneLarge = ReadIntervals("0.8\n10\n", {});
  EXPECT_FALSE(oneLarge.seconds);
  EXPECT_EQ(LinesAndValues(oneLarge), (Values{{1, "1"}, {2, "10"}}));

  const ReadResult forcedMs = ReadIntervals("0.8\n0.9\n", InUnit(Unit::kMilliseconds));
  EXPECT_FALSE(forcedMs.seconds);
  EXPECT_EQ(LinesAndValues(forcedMs), (Values{{1, "1"}, {2, "1"}}));

  const ReadResult forcedS = ReadIntervals("800\n", InUnit(Unit::kSeconds));
  EXPECT_TRUE(forcedS.seconds);
  EXPECT_FALSE(forcedS.secondsDetected);
  EXPECT_EQ(LinesAndValues(forcedS), (Values{{1, "800000"}}));

  EXPECT_FALSE(ReadIntervals("# nothing\n", {}).seconds);
}

TEST(ReadIntervals, KeepsNegativeAndHugeValuesWithoutAnEngineValue) {
  const ReadResult result = ReadIntervals("4294967646\n-812\n350\n4294967295\n", {});
  ASSERT_FALSE(result.error);
  ASSERT_EQ(result.readings.size(), 4u);
  EXPECT_EQ(result.readings[0].ms, "4294967646");
  EXPECT_FALSE(result.readings[0].rri);
  EXPECT_EQ(result.readings[1].ms, "-812");
  EXPECT_FALSE(result.readings[1].rri);
  EXPECT_EQ(result.readings[2].rri, 350u);
  EXPECT_EQ(result.readings[3].rri, 4294967295u);
}

}  // namespace
}  // namespace kep_readers
