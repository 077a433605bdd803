/*
 * Runs EcgTextReader over short texts and a recorded strap export, and checks the values, unit,
 * sampling rate, chunk starts, sample times and problems it gives. ReaderOf puts a text into an
 * in-memory file store, and ReadAll drains the reader through Next and gathers what came out. The
 * expectations are tables written by hand, except for the strap export, whose lines are parsed a
 * second time in the test. The record, time unit and gap count are looked at after the drain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "readers/ecg_text.h"
#include "tests/readers/reader_test_util.h"

namespace {

using kep::readers::EcgTextReader;
using kep::readers::IsEcgTextHeader;
using kep::readers::SignalChunk;
using kep::readers::SignalProblem;
using kep::readers::StampUnit;
using kep_readers_test::DataPath;
using kep_readers_test::MemoryFiles;
using kep_readers_test::ReadFile;

// Rates from time stamps: the samples over the time they span, to this relative precision.
constexpr double kRateTolerance = 1e-9;

// The reader over one file of `text`, named `name`, handed out a byte a read.
EcgTextReader ReaderOf(const std::string& text, const std::string& name = "x.csv") {
  // The text is copied into the map and the store is handed over to the reader, so each reader has
  // a store of its own.
  return EcgTextReader(
      std::make_unique<MemoryFiles>(std::map<std::string, std::string>{{name, text}}), name);
}

// The chunks are joined into one run of values, with NaN for a missing sample. There is one entry
// in starts for each chunk, so its size tells how often the recording was split.
struct Decoded {
  std::vector<double> values;
  std::vector<std::pair<std::uint64_t, double>> starts;  // each chunk's first index and start
  std::vector<SignalProblem> problems;
};

Decoded ReadAll(EcgTextReader& reader) {
  Decoded decoded;
  SignalChunk chunk;
  // A chunk carries only a pointer and a count, so its values are copied out before Next is called
  // again.
  while (reader.Next(chunk)) {
    // The first index must equal the number of samples gathered so far: no sample is skipped or
    // given twice, also where a gap starts a new chunk.
    EXPECT_EQ(chunk.first, decoded.values.size());
    decoded.starts.emplace_back(chunk.first, chunk.startSeconds);
    decoded.values.insert(decoded.values.end(), chunk.values, chunk.values + chunk.count);
  }
  // Taken after the loop, so that problems met while reading are included.
  decoded.problems = reader.Problems();
  return decoded;
}

// Names match in upper or lower case, with a unit after them, between commas, semicolons or tabs,
// and with a carriage return left at the end. Both a time and an ECG column are needed.
TEST(EcgText, RecognisesAHeaderWithTimeAndEcgColumns) {
  struct Case {
    const char* line;
    bool header;
  };
  const Case cases[] = {
      {"time,ecg,hr,rr", true},
      {"Phone timestamp;sensor timestamp [ns];timestamp [ms];ecg [uV]", true},
      {"timestamp\tECG (mV)\r", true},
      {"time,rr", false},    // beat intervals, no ECG
      {"ecg,value", false},  // no time stamps
      {"812", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsEcgTextHeader(c.line), c.header) << c.line;
  }
}

// The first 3 minutes of the strap: the values as written, the rate from the stamps.
TEST(EcgText, ReadsTheStrapsExportWithItsRateFromTheTimeStamps) {
  const std::string text = ReadFile(DataPath("polar_h10/polar_h10_ecg_first_3min.csv"));
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  std::vector<double> expected;
  std::vector<long long> stamps;
  while (std::getline(lines, line)) {
    const std::size_t comma = line.find(',');
    stamps.push_back(std::stoll(line.substr(0, comma)));
    // Takes the text between the first and second comma. Without a second comma, find gives npos,
    // the length becomes huge and substr stops at the end of the line.
    expected.push_back(std::stod(line.substr(comma + 1, line.find(',', comma + 1) - comma - 1)));
  }
  // N stamps span N - 1 sample intervals, hence the minus one; the stamps are nanoseconds, hence
  // 1e-9.
  const double rate = static_cast<double>(stamps.size() - 1) /
                      (static_cast<double>(stamps.back() - stamps.front()) * 1e-9);
  EcgTextReader reader = ReaderOf(text, "polar.csv");
  const Decoded decoded = ReadAll(reader);
  EXPECT_TRUE(decoded.problems.empty());
  ASSERT_EQ(reader.Record().signals.size(), 1u);
  const auto& signal = reader.Record().signals[0];
  EXPECT_EQ(signal.label, "ecg");
  EXPECT_EQ(signal.unit, "mV");
  EXPECT_NEAR(signal.rateHz, rate, rate * kRateTolerance);
  // The nominal 130 Hz lies 0.16 away and would fail this tolerance.
  EXPECT_NEAR(signal.rateHz, 130.16, 0.05);  // the strap's real rate, not its nominal 130 Hz
  EXPECT_EQ(reader.TimeUnit(), StampUnit::kNanoseconds);
  // Compared without tolerance: the reader must arrive at the same doubles as std::stod.
  EXPECT_EQ(decoded.values, expected);
  EXPECT_EQ(reader.Gaps(), 0u);
}

TEST(EcgText, ReadsEachLayout) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<double> values;
    const char* unit;
    double rateHz;
    StampUnit stamps;
    // In seconds from the first stamp, not as written: the second layout begins at stamp 1000 and
    // still starts at 0.
    std::vector<double> chunkStarts;
  };
  // The rate is intervals over time: in the first layout 3 / 0.012 s = 250 Hz. The empty cell in
  // the third still counts as a sample, giving 3 / 0.006 s = 500 Hz. In the last, the step from 20
  // to 1020 ms is left out, so 3 intervals over 30 ms give 100 Hz; with it the rate would be about
  // 3.9 Hz.
  const Case cases[] = {
      {"seconds, microvolts by the name",
       "time [s],ecg [uV]\n0.000,10\n0.004,-20\n0.008,30\n0.012,40\n",
       {10, -20, 30, 40},
       "uV",
       250,
       StampUnit::kSeconds,
       {0}},
      {"semicolons and decimal commas, milliseconds by spacing",
       "timestamp;ECG\n1000;0,5\n1008;-0,25\n1016;1\n",
       {0.5, -0.25, 1},
       "mV",
       125,
       StampUnit::kMilliseconds,
       {0}},
      {"microvolts by magnitude, an empty cell missing",
       "time,ecg\n0,100\n2,\n4,300\n6,-400\n",
       {100, NAN, 300, -400},
       "uV",
       500,
       StampUnit::kMilliseconds,
       {0}},
      {"a gap: a new chunk at its time stamp, the gap left out of the rate",
       "time,ecg\n0,1\n10,2\n20,3\n1020,4\n1030,5\n",
       {1, 2, 3, 4, 5},
       "mV",
       100,
       StampUnit::kMilliseconds,
       {0, 1.02}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EcgTextReader reader = ReaderOf(c.text);
    const Decoded decoded = ReadAll(reader);
    // None of these layouts may raise a problem, not even one that is not fatal; the empty cell is
    // no exception.
    for (const SignalProblem& problem : decoded.problems) {
      ADD_FAILURE() << problem.message;
    }
    ASSERT_EQ(reader.Record().signals.size(), 1u);
    EXPECT_EQ(reader.Record().signals[0].unit, c.unit);
    EXPECT_NEAR(reader.Record().signals[0].rateHz, c.rateHz, c.rateHz * kRateTolerance);
    EXPECT_EQ(reader.TimeUnit(), c.stamps);
    ASSERT_EQ(decoded.values.size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      // NaN is unequal to itself, so a missing sample needs a check of its own.
      if (std::isnan(c.values[i])) {
        EXPECT_TRUE(std::isnan(decoded.values[i]));
      } else {
        EXPECT_EQ(decoded.values[i], c.values[i]);
      }
    }
    ASSERT_EQ(decoded.starts.size(), c.chunkStarts.size());
    for (std::size_t k = 0; k < c.chunkStarts.size(); ++k) {
      EXPECT_NEAR(decoded.starts[k].second, c.chunkStarts[k], 1e-9);
    }
  }
}

// Where every stamp is a whole number of ns, each sample's own time is given with its chunk,
// exact to the ns (19 digits since 1970, which a double rounds to 256 ns); otherwise none.
TEST(EcgText, GivesEachSamplesTimeWhereEveryStampIsWholeNanoseconds) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::vector<std::int64_t>> times;
  };
  // Whole stamps are not enough: those in ms give no times. One stamp with a fraction, or one
  // above the 64-bit maximum of 9223372036854775807 as in the last case, is enough to fail the
  // check for times on every chunk.
  const Case cases[] = {
      {"ns since 1970",
       "time,ecg\n1714920600006020096,0.1\n1714920600013702400,0.2\n1714920600021384705,0.3\n",
       std::vector<std::int64_t>{1714920600006020096, 1714920600013702400, 1714920600021384705}},
      {"whole ms", "time,ecg\n0,1\n4,2\n8,3\n", std::nullopt},
      {"ns, one with a fraction", "time [ns],ecg\n0,1\n4000000.5,2\n8000000,3\n", std::nullopt},
      {"ns, one beyond 64 bits",
       "time [ns],ecg\n9223372036846000000,1\n9223372036850000000,2\n9223372036854000000,3\n"
       "9223372036858000000,4\n",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EcgTextReader reader = ReaderOf(c.text);
    std::vector<std::int64_t> times;
    bool timed = true;
    std::size_t chunks = 0;
    for (SignalChunk chunk; reader.Next(chunk); ++chunks) {
      // Asked for right after Next, since the times belong to the chunk just handed out.
      const std::vector<std::int64_t>* chunkTimes = reader.ChunkTimesNs();
      // One chunk without times makes this false for the whole read.
      timed = timed && chunkTimes != nullptr;
      if (chunkTimes != nullptr) {
        ASSERT_EQ(chunkTimes->size(), chunk.count);
        times.insert(times.end(), chunkTimes->begin(), chunkTimes->end());
      }
    }
    // With no chunk at all, timed would stay true although nothing had been checked.
    ASSERT_GT(chunks, 0u);
    EXPECT_EQ(timed, c.times.has_value());
    if (c.times) {
      EXPECT_EQ(times, *c.times);
    }
  }
}

TEST(EcgText, NamesEachProblemWithItsLine) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t line;
    const char* message;
  };
  const Case cases[] = {
      {"no header", "1,2\n3,4\n", 0, "no header line naming a time stamp column and an ECG column"},
      {"a value", "time,ecg\n0,1\n4,x\n", 3, "line 3: ECG value \"x\" is not a number"},
      {"a stamp", "time,ecg\n0,1\nnow,2\n", 3, "line 3: time stamp \"now\" is not a number"},
      {"columns", "time,ecg\n0,1\n4\n", 3, "line 3: fewer than the header's 2 columns"},
      {"one sample", "time,ecg\n0,1\n", 0, "fewer than two samples"},
      {"no rate", "time,ecg\n0,1\n1000000000000,2\n", 0, "no unit (s, ms, us, ns)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EcgTextReader reader = ReaderOf(c.text);
    const Decoded decoded = ReadAll(reader);
    ASSERT_FALSE(decoded.problems.empty());
    EXPECT_TRUE(decoded.problems[0].fatal);
    EXPECT_EQ(decoded.problems[0].line, c.line);
    // Only a part of the first problem's message is compared, so the reader may put more text
    // around it.
    EXPECT_NE(decoded.problems[0].message.find(c.message), std::string::npos)
        << decoded.problems[0].message;
  }
}

}  // namespace
