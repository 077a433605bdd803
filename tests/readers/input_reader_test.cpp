/*
 * Checks the reading of RR intervals from delimited text in the many layouts that programs export.
 * ReadIntervals takes the content and the caller's choices of column, comma and unit, and returns
 * the readings with their source lines, the layout it found, the unit it settled on, or an error.
 * Most tests are tables of content and expected result, with small helpers building the options.
 * Another drives ScanText and ReadWfdbHeader with a line that never ends, to bound what they read.
 */
#include "readers/input_reader.h"

#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>

#include "readers/wfdb_reader.h"

#include <string>
#include <utility>
#include <vector>

namespace kep::readers {
namespace {

using Values = std::vector<std::pair<std::size_t, std::string>>;  // line, ms

// Leaves out the 32-bit value of each reading, so these comparisons cover the text and line only,
// in reading order.
Values LinesAndValues(const ReadResult& result) {
  Values values;
  for (const Reading& reading : result.readings) {
    values.emplace_back(reading.at.line, reading.ms);
  }
  return values;
}

// Columns count from 1: Column(2) picks 800 out of "1;800;x".
ReadOptions Column(std::size_t index) {
  ReadOptions options;
  options.column.kind = ColumnChoice::Kind::kIndex;
  options.column.index = index;
  return options;
}

// A literal such as "rr" lands in this overload, since it cannot become a number. The name must
// match the whole header field, case included: "RR" finds neither "rr" nor "RR (ms)".
ReadOptions Column(const std::string& name) {
  ReadOptions options;
  options.column.kind = ColumnChoice::Kind::kName;
  options.column.name = name;
  return options;
}

ReadOptions WithComma(Comma comma, std::size_t column = 0) {
  // With columns counted from 1, 0 is free to mean that no column was chosen.
  ReadOptions options = column == 0 ? ReadOptions{} : Column(column);
  options.comma = comma;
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
      {"a long comment is no line to read",
       "#" + std::string(70000, 'x') + "\n800\n",
       {},
       {{2, "800"}}},
      {"header only", "RR\n", {}, {}},
      {"empty", "", {}, {}},
  };
  for (const LayoutCase& c : cases) {
    const ReadResult result = ReadIntervals(c.content, c.options);
    ASSERT_FALSE(result.error) << c.name << ": " << result.error->message;
    EXPECT_EQ(LinesAndValues(result), c.expected) << c.name;
  }
}

// Exports as spreadsheets, Holter software and HRV programs write them: what is read, and what
// the layout tells the tool to note.
struct ExportCase {
  const char* name;
  std::string content;
  ReadOptions options;
  Values expected;
  // Whether commas were read as decimal marks rather than as delimiters.
  bool decimalComma;
  // Lines with content that come before the first value, the header among them; blank ones are not
  // counted.
  std::size_t skippedLines;
  std::size_t headerLine;
  bool seconds;
};

TEST(ReadIntervals, ReadsTheExportsPeopleHave) {
  // With no choice given, the layout decides what a comma means. Another delimiter such as a
  // semicolon or tab leaves it to be decimal, a header with commas makes it the delimiter, and
  // "0.0,812" cannot be one number, so there it delimits as well. In the row with the 12 s gap,
  // three of four values are below ten, so all are seconds and 12.000 becomes 12000.
  const ExportCase cases[] = {
      {"decimal commas, one value a line",
       "0,812\n0,790\n1,500\n",
       {},
       {{1, "812"}, {2, "790"}, {3, "1500"}},
       true,
       0,
       0,
       true},
      {"decimal commas in a semicolon table",
       "t;rr\n0;812,4\n1;790,6\n",
       Column(2),
       {{2, "812"}, {3, "791"}},
       true,
       1,
       1,
       false},
      {"decimal commas in a tab table",
       "0\t0,8\n1\t0,9\n",
       Column(2),
       {{1, "800"}, {2, "900"}},
       true,
       0,
       0,
       true},
      {"decimal commas between blanks",
       "0 0,8\n1 0,9\n",
       Column(2),
       {{1, "800"}, {2, "900"}},
       true,
       0,
       0,
       true},
      {"a header with commas makes the comma the delimiter",
       "time,rr\n0,812\n1,790\n",
       Column(2),
       {{2, "812"}, {3, "790"}},
       false,
       1,
       1,
       false},
      {"a comma that cannot be decimal delimits",
       "0.0,812\n0.8,790\n",
       Column(2),
       {{1, "812"}, {2, "790"}},
       false,
       0,
       0,
       false},
      {"--comma delimiter",
       "0,812\n1,790\n",
       WithComma(Comma::kDelimiter, 2),
       {{1, "812"}, {2, "790"}},
       false,
       0,
       0,
       false},
      {"--comma decimal", "0,812\n", WithComma(Comma::kDecimal), {{1, "812"}}, true, 0, 0, true},
      {"byte-order mark before a value",
       "\xef\xbb\xbf"
       "904\n800\n",
       {},
       {{1, "904"}, {2, "800"}},
       false,
       0,
       0,
       false},
      {"byte-order mark before a header",
       "\xef\xbb\xbfRR\n904\n",
       Column("RR"),
       {{2, "904"}},
       false,
       1,
       1,
       false},
      {"preamble before the header",
       "Acme HRV\nRR Interval Data\n\nTime (s)\tRR (ms)\n0.000\t812\n0.812\t790\n",
       Column("RR (ms)"),
       {{5, "812"}, {6, "790"}},
       false,
       3,
       4,
       false},
      {"preamble lines with numbers in them",
       "Date: 2026-12-01\nRR\n800\n",
       {},
       {{3, "800"}},
       false,
       2,
       2,
       false},
      {"a typo in the first value is the header",
       "l812\n790\n",
       {},
       {{2, "790"}},
       false,
       1,
       1,
       false},
      {"seconds with a leading gap of 12 s",
       "12.000\n0.812\n0.790\n0.805\n",
       {},
       {{1, "12000"}, {2, "812"}, {3, "790"}, {4, "805"}},
       false,
       0,
       0,
       true},
  };
  for (const ExportCase& c : cases) {
    const ReadResult result = ReadIntervals(c.content, c.options);
    ASSERT_FALSE(result.error) << c.name << ": " << result.error->message;
    EXPECT_EQ(LinesAndValues(result), c.expected) << c.name;
    EXPECT_EQ(result.layout.decimalComma, c.decimalComma) << c.name;
    EXPECT_EQ(result.layout.skippedLines, c.skippedLines) << c.name;
    EXPECT_EQ(result.layout.headerLine, c.headerLine) << c.name;
    EXPECT_EQ(result.seconds, c.seconds) << c.name;
  }
}

struct ErrorCase {
  std::string content;
  ReadOptions options;
  std::size_t line;
  // Any part of the message; the test searches for it rather than comparing the whole.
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
      {"800 810\n", {}, 1, "2 fields in \"800 810\""},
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
      // A comma that could be either is never guessed at, whatever the column.
      {"0,812\n0,790\n", Column(2), 1,
       "\"0,812\" could be one value with a decimal comma or two columns"},
      {"RR\n0,812\n", Column(1), 2, "could be one value with a decimal comma"},
      {"0,812\n0.790\n",
       {},
       2,
       "not a number: \"0.790\" (the values before it use decimal commas)"},
      {"t;rr\n0;0.812\n1;0,790\n", Column(2), 3,
       "not a number: \"0,790\" (the values before it use decimal points)"},
      // A mark anywhere but at the start is shown, not hidden.
      {"800\n\xef\xbb\xbf"
       "904\n",
       {},
       2,
       "not a number: \"\\xef\\xbb\\xbf904\""},
      // No line may take memory in proportion to the file.
      {"800\n" + std::string(70000, '8') + "\n", {}, 2, "line longer than 65536 bytes: \"8888"},
      {"800\n" + std::string(70000, '8'), {}, 2, "line longer than 65536 bytes"},
      {"Time (s)\tRR (ms)\n0\t800\n", Column("RR"), 1,
       "no column named \"RR\" in the header line \"Time (s)\\x09RR (ms)\""},
  };
  for (const ErrorCase& c : cases) {
    const ReadResult result = ReadIntervals(c.content, c.options);
    ASSERT_TRUE(result.error) << c.content;
    EXPECT_EQ(result.error->line, c.line) << c.content;
    EXPECT_NE(result.error->message.find(c.message), std::string::npos)
        << c.content << " gave: " << result.error->message;
    // Some rows hold a line of 70000 characters, so a message that quoted its line in full would
    // fail here.
    EXPECT_LT(result.error->message.size(), 200u) << "long text is shortened";
  }
}

// A source whose first line never ends, as /dev/zero gives.
class EndlessLine final : public ByteSource {
 public:
  explicit EndlessLine(char fill) : m_fill(fill) {}
  // Always fills the whole buffer and never returns 0, so the caller sees no end of input and has
  // to stop by its own limit.
  std::size_t Read(char* into, std::size_t capacity) override {
    std::fill_n(into, capacity, m_fill);
    m_handedOut += capacity;
    return capacity;
  }
  [[nodiscard]] bool Failed() const override { return false; }
  [[nodiscard]] std::string FailureReason() const override { return {}; }
  [[nodiscard]] std::uint64_t HandedOut() const { return m_handedOut; }

 private:
  char m_fill;
  std::uint64_t m_handedOut = 0;
};

TEST(LineLimit, ALineThatNeverEndsIsAnErrorAfterAFixedAmountOfInput) {
  // The input is taken in chunks, so the limit can be passed partway through one; two chunks of
  // slack allow for that while still ruling out reading on without bound.
  constexpr std::uint64_t kMostRead = kLongestLine + 2 * ChunkedBytes::kChunkBytes;
  for (const char fill : {'\0', '8'}) {
    EndlessLine text(fill);
    const TextLayout layout = ScanText(text, {});
    // Converted to int so that a failure prints 0 or 56 instead of a raw NUL or the character 8.
    ASSERT_TRUE(layout.error) << int{fill};
    EXPECT_EQ(layout.error->line, 1u);
    EXPECT_NE(layout.error->message.find("line longer than"), std::string::npos);
    EXPECT_LE(text.HandedOut(), kMostRead);

    // A fresh source, so that HandedOut counts only what the header reader took.
    EndlessLine header(fill);
    const WfdbHeader found = ReadWfdbHeader(header);
    // The header reader has no error to inspect here: it shows the fault by giving no frequency
    // together with the line where it stopped.
    EXPECT_FALSE(found.samplingFrequency);
    EXPECT_EQ(found.line, 1u);
    EXPECT_LE(header.HandedOut(), kMostRead);
  }
}

// The reader names no option of any front end; it says which choice would settle the fault.
TEST(ReadIntervals, ErrorsSayWhichChoiceWouldSettleThemInNoFrontEndsTerms) {
  const struct {
    std::string content;
    ReadOptions options;
    ReadHint hint;
  } cases[] = {
      {"800 810\n", {}, ReadHint::kChooseColumn},
      {"0,812\n0,790\n", Column(2), ReadHint::kChooseComma},
      {"800\n12a\n", {}, ReadHint::kNone},
      {"0;800\n1\n", Column(2), ReadHint::kNone},
  };
  for (const auto& c : cases) {
    const ReadResult result = ReadIntervals(c.content, c.options);
    ASSERT_TRUE(result.error) << c.content;
    EXPECT_EQ(result.error->hint, c.hint) << c.content;
    // Two dashes would be the spelling of a command-line option, which means nothing to a caller
    // using the reader in another way.
    EXPECT_EQ(result.error->message.find("--"), std::string::npos) << result.error->message;
  }
}

TEST(ReadIntervals, ReadsSecondsWhenMostValuesAreBelowTenUnlessTheUnitIsGiven) {
  const ReadResult detected = ReadIntervals("0.8125\n0.8\n0.79\n", {});
  EXPECT_TRUE(detected.seconds);
  EXPECT_TRUE(detected.secondsDetected);
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces. 0.8125 s is 812.5 ms and rounds up to 813.
  EXPECT_EQ(LinesAndValues(detected), (Values{{1, "813"}, {2, "800"}, {3, "790"}}));

  // One value of two is below ten, which is no majority, so both are ms and 0.8 rounds to 1.
  const ReadResult oneLarge = ReadIntervals("0.8\n10\n", {});  // half is not most
  EXPECT_FALSE(oneLarge.seconds);
  EXPECT_EQ(LinesAndValues(oneLarge), (Values{{1, "1"}, {2, "10"}}));

  // Both values are below ten and would be detected as seconds, but a given unit overrides that.
  const ReadResult forcedMs = ReadIntervals("0.8\n0.9\n", InUnit(Unit::kMilliseconds));
  EXPECT_FALSE(forcedMs.seconds);
  EXPECT_EQ(LinesAndValues(forcedMs), (Values{{1, "1"}, {2, "1"}}));

  const ReadResult forcedS = ReadIntervals("800\n", InUnit(Unit::kSeconds));
  EXPECT_TRUE(forcedS.seconds);
  // Tells a unit worked out from the values from one the caller gave, even though seconds is true
  // in both cases.
  EXPECT_FALSE(forcedS.secondsDetected);
  EXPECT_EQ(LinesAndValues(forcedS), (Values{{1, "800000"}}));

  // With no values there is no majority, so the unit stays ms.
  EXPECT_FALSE(ReadIntervals("# nothing\n", {}).seconds);
}

TEST(ReadIntervals, KeepsNegativeAndHugeValuesWithoutAnEngineValue) {
  const ReadResult result = ReadIntervals("4294967646\n-812\n350\n4294967295\n", {});
  ASSERT_FALSE(result.error);
  // Asserted, not just expected, because the lines below index four readings.
  ASSERT_EQ(result.readings.size(), 4u);
  EXPECT_EQ(result.readings[0].ms, "4294967646");
  // The text is kept but the 32-bit value is empty: 4294967646 is 2^32 + 350, and cutting it to 32
  // bits would make it equal to the genuine 350 two lines further on.
  EXPECT_FALSE(result.readings[0].rri);
  EXPECT_EQ(result.readings[1].ms, "-812");
  EXPECT_FALSE(result.readings[1].rri);
  EXPECT_EQ(result.readings[2].rri, 350u);
  // The largest value that fits in 32 bits still gets a number.
  EXPECT_EQ(result.readings[3].rri, 4294967295u);
}

}  // namespace
}  // namespace kep::readers
