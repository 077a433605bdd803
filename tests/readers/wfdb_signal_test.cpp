/*
 * Checks the WFDB signal reader against real records decoded a second time by plain arithmetic,
 * against small hand-made records with known values, and against broken input whose problem must
 * be named with its place. Where values are compared, ReadAll drains the reader chunk by chunk
 * into one vector per signal and then collects the problems; ReadRecord does the same for a header
 * and signal files held in memory. For the real records, Decode212 or Decode16 unpacks the bytes
 * and the test applies baseline and gain itself, so a fault in the reader's unpacking is not
 * repeated in the expected values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "readers/wfdb_signal.h"
#include "tests/readers/reader_test_util.h"

namespace {

using kep::readers::MemorySource;
using kep::readers::SignalChunk;
using kep::readers::SignalProblem;
using kep::readers::SignalProblemKind;
using kep::readers::WfdbSignalReader;
using kep_readers_test::DataPath;
using kep_readers_test::MemoryFiles;
using kep_readers_test::ReadFile;

// Physical values are (adc - baseline) / gain in doubles, here and in the reader alike.
constexpr double kExact = 0;

// Holds copies of what a reader handed out, so the results stay usable once the reader is gone, as
// when ReadRecord returns.
struct Decoded {
  std::vector<std::vector<double>> values;  // per signal
  std::vector<SignalProblem> problems;
};

// Every chunk's values gathered per signal, checking that each signal's chunks follow on.
Decoded ReadAll(WfdbSignalReader& reader) {
  Decoded decoded;
  decoded.values.resize(reader.Record().signals.size());
  SignalChunk chunk;
  while (reader.Next(chunk)) {
    EXPECT_LT(chunk.signal, decoded.values.size());
    std::vector<double>& values = decoded.values[chunk.signal];
    // The values gathered so far are the samples before this chunk, so a gap, a repeat or a wrong
    // order within a signal shows up as a wrong first index.
    EXPECT_EQ(chunk.first, values.size());
    // An empty chunk would add nothing, and a reader that kept returning them would never end this
    // loop.
    EXPECT_GT(chunk.count, 0u);
    // Start times count the signal's own samples at its own rate, not frames: with 100 samples a
    // second, a chunk whose first sample is 2 starts at 0.02 s.
    EXPECT_DOUBLE_EQ(chunk.startSeconds, static_cast<double>(chunk.first) /
                                             reader.Record().signals[chunk.signal].rateHz);
    values.insert(values.end(), chunk.values, chunk.values + chunk.count);
  }
  // Taken after the last chunk, because a short file or a wrong checksum comes to light while the
  // data is being read.
  decoded.problems = reader.Problems();
  return decoded;
}

Decoded ReadRecord(const std::string& header, std::map<std::string, std::string> files) {
  // Declared before the reader so that it is destroyed after it; the reader is built on this
  // source.
  MemorySource source(header);
  WfdbSignalReader reader(source, std::make_unique<MemoryFiles>(std::move(files)));
  return ReadAll(reader);
}

// Format 212 decoded by arithmetic on the bytes, apart from the reader's bit operations.
std::vector<std::int32_t> Decode212(const std::string& bytes) {
  std::vector<std::int32_t> samples;
  // Three bytes hold two 12-bit samples. A trailing group of fewer than three bytes is dropped, so
  // this suits files made of whole groups.
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    // Without the cast, a byte of 0x80 or more would be negative where char is signed and would
    // spoil the sums below.
    const int b0 = static_cast<unsigned char>(bytes[i]);
    const int b1 = static_cast<unsigned char>(bytes[i + 1]);
    const int b2 = static_cast<unsigned char>(bytes[i + 2]);
    // The middle byte lends its low four bits to the first sample and its high four to the second.
    // For 01 F0 FF, the first is 1 + 256 * 0 = 1 and the second is 255 + 256 * 15 = 4095.
    int first = b0 + 256 * (b1 % 16);
    int second = b2 + 256 * (b1 / 16);
    // Values from 2048 up stand for negative ones in 12-bit two's complement: 4095 becomes -1.
    // -2048 stays a number here, while the reader gives NaN for it, so a real record containing it
    // would not compare equal.
    samples.push_back(first >= 2048 ? first - 4096 : first);
    samples.push_back(second >= 2048 ? second - 4096 : second);
  }
  return samples;
}

std::vector<std::int32_t> Decode16(const std::string& bytes) {
  std::vector<std::int32_t> samples;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Low byte first: FE FF gives 254 + 256 * 255 = 65534, which the next line turns into -2.
    const int value =
        static_cast<unsigned char>(bytes[i]) + 256 * static_cast<unsigned char>(bytes[i + 1]);
    samples.push_back(value >= 32768 ? value - 65536 : value);
  }
  return samples;
}

// Each record is read twice, once by the reader and once by the arithmetic above, and the two must
// agree in every sample. The typed-in labels, gains, baselines and first samples also catch a
// header that is parsed wrongly.
TEST(WfdbSignalReader, DecodesRealRecordsAsAnIndependentDecodingDoes) {
  struct Signal {
    const char* label;
    double gain;
    int baseline;
    int initialValue;  // the header's: the first sample
  };
  struct Case {
    const char* record;  // in tests/data/wfdb_signal
    bool format212;
    double rateHz;
    std::size_t frames;
    std::vector<Signal> signals;
  };
  const Case cases[] = {
      {"100", true, 360, 3600, {{"MLII", 200, 1024, 995}, {"V5", 200, 1024, 1011}}},
      {"800", true, 128, 1280, {{"ECG1", 200, 0, -101}, {"ECG2", 200, 0, 123}}},
      {"1",
       false,
       500,
       5000,
       {{"i", 1716, 6, -120},
        {"ii", 1206, 2, 25},
        {"iii", 1229, -5, 145},
        {"avr", 1368, -5, 47},
        {"avl", 1368, 5, -132},
        {"avf", 698, -1, 85},
        {"v1", 1372, -1, 150},
        {"v2", 1572, 2, 62},
        {"v3", 2259, 3, 65},
        {"v4", 2317, 4, 145},
        {"v5", 2074, 4, 105},
        {"v6", 1457, 1, -25}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const std::string base = DataPath(std::string("wfdb_signal/") + c.record);
    const std::unique_ptr<WfdbSignalReader> reader = WfdbSignalReader::Open(base + ".hea");
    const Decoded decoded = ReadAll(*reader);
    // The checksums of the headers hold: no problem at all.
    for (const SignalProblem& problem : decoded.problems) {
      ADD_FAILURE() << problem.message;
    }
    const std::string bytes = ReadFile(base + ".dat");
    // All signals of a record share one .dat file, so this holds their samples interleaved: one
    // sample of each signal, then the next frame.
    const std::vector<std::int32_t> adc = c.format212 ? Decode212(bytes) : Decode16(bytes);
    const std::size_t count = c.signals.size();
    ASSERT_EQ(reader->Record().signals.size(), count);
    // Keeps the indexing below in range and confirms that the file holds exactly the stated number
    // of frames for each signal.
    ASSERT_EQ(adc.size(), c.frames * count);
    for (std::size_t s = 0; s < count; ++s) {
      const Signal& signal = c.signals[s];
      EXPECT_EQ(reader->Record().signals[s].label, signal.label);
      EXPECT_EQ(reader->Record().signals[s].unit, "mV");
      EXPECT_EQ(reader->Record().signals[s].rateHz, c.rateHz);
      // Tests the decoding in this file rather than the reader: the first frame must match the
      // initial values typed in from the header.
      EXPECT_EQ(adc[s], signal.initialValue);
      ASSERT_EQ(decoded.values[s].size(), c.frames);
      for (std::size_t i = 0; i < c.frames; ++i) {
        // Signal s of frame i lies at i * count + s. In record 100 the first MLII sample is 995,
        // so the expected value is (995 - 1024) / 200 = -0.145.
        const double expected = (adc[i * count + s] - signal.baseline) / signal.gain;
        // The tolerance is zero, so the doubles must be equal. ASSERT ends the test at the first
        // difference instead of reporting thousands.
        ASSERT_NEAR(decoded.values[s][i], expected, kExact) << "sample " << i;
      }
    }
  }
}

// Hand-made records: each structural case with the values it must give.
TEST(WfdbSignalReader, ReadsEachStructuralCase) {
  struct Case {
    const char* what;
    std::string header;
    std::map<std::string, std::string> files;
    // In the case with several files, a.dat holds 15, -2, 25, 0, which alternate between two
    // signals: (15 - 5) / 10 = 1 and (25 - 5) / 10 = 2 for the first, -2 / 2 = -1 and 0 for the
    // second. Format 80 stores a sample plus 128, so b.dat's 0x80 and 0x86 are 0 and 6, giving (0
    // + 2) / 4 = 0.5 and (6 + 2) / 4 = 2.
    std::vector<std::vector<double>> values;  // physical, per signal
    // One per signal: the frame rate times the samples per frame, so x2 at 50 frames a second
    // gives 100. A header without a rate gives 250.
    std::vector<double> rates;
  };
  // 212 groups: (1, -1) = 01 F0 FF; (2047, -2048 marks a missing sample) = FF 87 00; 5 alone = 05
  // 00.
  const std::string groupA("\x01\xF0\xFF", 3);
  // The explicit length matters: built from the literal alone, the string would end at the zero
  // byte.
  const std::string groupB("\xFF\x87\x00", 3);
  const std::string half("\x05\x00", 2);
  const double nan = std::nan("");
  // In the three-signal case the groups give 1, -1, 2047, missing, 1, -1, which split into the
  // frames (1, -1, 2047) and (missing, 1, -1). In the samples-per-frame case, +3 skips "xyz" and
  // each frame holds two samples of the first signal and one of the second: 1, 2 | 3, then 4, 5 |
  // 6. Formats 61 and 160 differ from 16 in byte order and in an offset of 32768: FF FE is -2, and
  // 01 80 is 32769 - 32768 = 1.
  const Case cases[] = {
      {"212, one signal, an odd count ending with half a group",
       "r 1 100\nr.dat 212 1\n",
       {{"r.dat", groupA + half}},
       {{1, -1, 5}},
       {100}},
      {"212, odd count given by the header, last group padded",
       "r 1 100 3\nr.dat 212 1\n",
       {{"r.dat", groupA + std::string("\x05\x00\x00", 3)}},
       {{1, -1, 5}},
       {100}},
      {"212, three signals: frames straddle groups; -2048 is a missing sample",
       "r 3 100 2\nr.dat 212 1\nr.dat 212 1\nr.dat 212 1\n",
       {{"r.dat", groupA + groupB + groupA}},
       {{1, nan}, {-1, 1}, {2047, -1}},
       {100, 100, 100}},
      {"several files, formats 16 and 80, gains, baselines and units",
       "r 3 250 2\na.dat 16 10(5)/uV\na.dat 16 2\nb.dat 80 4(-2)\n",
       {{"a.dat", std::string("\x0F\x00\xFE\xFF\x19\x00\x00\x00", 8)},
        {"b.dat", std::string("\x80\x86", 2)}},
       {{1, 2}, {-1, 0}, {0.5, 2}},
       {250, 250, 250}},
      {"samples per frame: a signal at twice the frame rate; a byte offset",
       "r 2 50 2\nr.dat 16x2+3 1\nr.dat 16 1\n",
       {{"r.dat", std::string("xyz\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00", 15)}},
       {{1, 2, 4, 5}, {3, 6}},
       {100, 50}},
      {"formats 61, 160, 24 and 32 side by side",
       "r 4 10 1\na 61 1\nb 160 1\nc 24 1\nd 32 1\n",
       {{"a", "\xFF\xFE"},
        {"b", std::string("\x01\x80", 2)},
        {"c", "\xFE\xFF\xFF"},
        {"d", std::string("\x00\x00\x01\x00", 4)}},
       {{-2}, {1}, {-2}, {65536}},
       {10, 10, 10, 10}},
      {"no gain: uncalibrated, 200 ADC units a unit",
       "r 1\nr.dat 16 0\n",
       {{"r.dat", std::string("\xC8\x00", 2)}},
       {{1}},
       {250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded decoded = ReadRecord(c.header, c.files);
    for (const SignalProblem& problem : decoded.problems) {
      ADD_FAILURE() << problem.message;
    }
    // The sizes are asserted before anything is indexed, here for the signals and below for the
    // samples of each.
    ASSERT_EQ(decoded.values.size(), c.values.size());
    for (std::size_t s = 0; s < c.values.size(); ++s) {
      ASSERT_EQ(decoded.values[s].size(), c.values[s].size()) << "signal " << s;
      for (std::size_t i = 0; i < c.values[s].size(); ++i) {
        // NaN compares unequal even to itself, so a missing sample needs its own check.
        if (std::isnan(c.values[s][i])) {
          EXPECT_TRUE(std::isnan(decoded.values[s][i])) << "signal " << s << " sample " << i;
        } else {
          EXPECT_NEAR(decoded.values[s][i], c.values[s][i], kExact)
              << "signal " << s << " sample " << i;
        }
      }
    }
    // ReadRecord's reader is already gone, so a second one is built for the rates. It parses the
    // header and is not read through; c.files is still whole because ReadRecord took a copy.
    MemorySource source(c.header);
    WfdbSignalReader reader(source, std::make_unique<MemoryFiles>(c.files));
    for (std::size_t s = 0; s < c.rates.size(); ++s) {
      EXPECT_EQ(reader.Record().signals[s].rateHz, c.rates[s]);
    }
  }
}

TEST(WfdbSignalReader, KeepsTheHeadersFieldsAndStart) {
  MemorySource source(
      "# comment\nrec 2 360/720(10) 4 10:20:30.5 02/03/2004\n\n"
      "rec.dat 16 100(7)/uV 12 3 9 -1 0 chest lead V2 (moved)\nrec.dat 16\n");
  // The empty signal file is enough although the header announces 4 frames, because no chunk is
  // ever asked for.
  WfdbSignalReader reader(
      source, std::make_unique<MemoryFiles>(std::map<std::string, std::string>{{"rec.dat", ""}}));
  const auto& header = reader.Header();
  ASSERT_EQ(header.signals.size(), 2u);
  const auto& first = header.signals[0];
  EXPECT_EQ(first.line, 4u);
  EXPECT_EQ(first.gain, 100);
  EXPECT_EQ(first.baseline, 7);
  EXPECT_EQ(first.unit, "uV");
  EXPECT_EQ(first.adcResolution, 12);
  EXPECT_EQ(first.adcZero, 3);
  EXPECT_EQ(first.initialValue, 9);
  EXPECT_EQ(first.checksum, -1);
  EXPECT_EQ(first.description, "chest lead V2 (moved)");
  const auto& second = header.signals[1];
  // The second line names a file and a format and nothing more, so the remaining fields take their
  // defaults; the description is made from the signal's index, counted from 0.
  EXPECT_FALSE(second.calibrated);
  EXPECT_EQ(second.baseline, 0);
  EXPECT_FALSE(second.checksum);
  EXPECT_EQ(second.description, "signal 1");
  EXPECT_EQ(header.frames, 4u);
  // Must hold before the start is dereferenced on the next line.
  ASSERT_TRUE(reader.Record().start);
  const auto& start = *reader.Record().start;
  EXPECT_EQ(start.hour, 10);
  EXPECT_EQ(start.minute, 20);
  EXPECT_EQ(start.second, 30.5);
  EXPECT_TRUE(start.hasDate);
  // The date is written day first: 02/03/2004 is 2 March.
  EXPECT_EQ(start.year, 2004);
  EXPECT_EQ(start.month, 3);
  EXPECT_EQ(start.day, 2);
}

// Longer than one chunk: the chunks follow on (ReadAll checks) and the checksum spans them all.
TEST(WfdbSignalReader, StreamsRecordsLongerThanItsBufferInChunks) {
  // Three full chunks and a remainder, so both the passage between chunks and a partly filled last
  // one are exercised.
  const std::size_t frames = 3 * WfdbSignalReader::kChunkSamples + 7;
  std::string bytes;
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    // The subtraction wraps in unsigned arithmetic while i * 7 is below 1000; narrowing to 16 bits
    // restores the intended value, so i = 0 gives -1000.
    const auto value = static_cast<std::int16_t>(i * 7 - 1000);
    // The checksum is the sum of the samples modulo 65536, hence the unsigned 16-bit total that
    // may wrap.
    sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(value));
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
  }
  // The checksum is written as a signed 16-bit number, and -1000 before it is the initial value,
  // equal to the first sample. With gain 1 and baseline 0, physical values equal the stored ones.
  const std::string header = "r 1 100 " + std::to_string(frames) + "\nr.dat 16 1 16 0 -1000 " +
                             std::to_string(static_cast<std::int16_t>(sum)) + "\n";
  const Decoded decoded = ReadRecord(header, {{"r.dat", bytes}});
  EXPECT_TRUE(decoded.problems.empty());
  ASSERT_EQ(decoded.values[0].size(), frames);
  EXPECT_EQ(decoded.values[0].back(), static_cast<std::int16_t>((frames - 1) * 7 - 1000));
}

// Each case has exactly one thing wrong and must yield exactly one problem. Fatal ones hand out no
// samples; the others keep the whole frames read before the damage.
TEST(WfdbSignalReader, NamesEveryProblemWithItsPlace) {
  struct Case {
    const char* what;
    std::string header;
    std::map<std::string, std::string> files;
    SignalProblemKind kind;
    bool fatal;
    // Counted from 1 in the header, blank lines included; 0 where the problem is a signal file
    // that ends early.
    std::size_t line;
    // A position in the signal file, such as where it ends; empty for problems of the header or of
    // opening a file.
    std::optional<std::uint64_t> byte;
    const char* message;      // a part of it
    std::size_t samplesKept;  // of signal 0, handed out before the problem
  };
  // Three 16-bit samples, 1, 2 and 3, shared by the cases that need a readable file or count on
  // its length.
  const std::map<std::string, std::string> sixBytes = {
      {"r.dat", std::string("\x01\x00\x02\x00\x03\x00", 6)}};
  // Two signals over the six bytes make one frame (1, 2) and half of another, so signal 0 keeps
  // one value and the lone 3 is dropped. The 212 case has one full group, two samples, and a
  // single byte of the third. In the checksum case 1 + 2 + 3 = 6 disagrees with the header's 7,
  // which shows after all three samples were handed out.
  const Case cases[] = {
      {"unsupported format", "r 1\nr.dat 310 1\n", sixBytes, SignalProblemKind::kUnsupported, true,
       2, std::nullopt, "format 310 is not read (formats read: 16, 24, 32, 61, 80, 160, 212)", 0},
      {"multi-segment",
       "r/2 1 360\nr_1 1\nr_2 1\n",
       {},
       SignalProblemKind::kUnsupported,
       true,
       1,
       std::nullopt,
       "multi-segment record",
       0},
      {"malformed gain", "r 1\n\nr.dat 16 2x0\n", sixBytes, SignalProblemKind::kHeader, true, 3,
       std::nullopt, "gain \"2x0\" is not a number", 0},
      {"malformed baseline", "r 1\nr.dat 16 200(a)\n", sixBytes, SignalProblemKind::kHeader, true,
       2, std::nullopt, "baseline \"a\" is not a whole number", 0},
      {"malformed checksum", "r 1\nr.dat 16 200 12 0 0 sum\n", sixBytes, SignalProblemKind::kHeader,
       true, 2, std::nullopt, "checksum \"sum\"", 0},
      {"skew", "r 1\nr.dat 16:2 200\n", sixBytes, SignalProblemKind::kUnsupported, true, 2,
       std::nullopt, "skew", 0},
      {"fewer signal lines than announced", "r 2\nr.dat 16\n", sixBytes, SignalProblemKind::kHeader,
       true, 2, std::nullopt, "after 1 of its 2 signal lines", 0},
      {"no signals",
       "r 0 360\n",
       {},
       SignalProblemKind::kHeader,
       true,
       1,
       std::nullopt,
       "no signals",
       0},
      {"missing file", "r 1\nother.dat 16\n", sixBytes, SignalProblemKind::kFile, true, 2,
       std::nullopt, "cannot open signal file other.dat", 0},
      {"a file named again after another",
       "r 3\na 16\nb 16\na 16\n",
       {{"a", ""}, {"b", ""}},
       SignalProblemKind::kHeader,
       true,
       4,
       std::nullopt,
       "is named again",
       0},
      {"cut short of the header's count", "r 1 100 4\nr.dat 16 1\n", sixBytes,
       SignalProblemKind::kCutShort, false, 0, 6,
       "ends at byte 6, after 3 whole frames of the "
       "header's 4",
       3},
      {"cut within a sample",
       "r 1\nr.dat 16 1\n",
       {{"r.dat", std::string("\x01\x00\x02", 3)}},
       SignalProblemKind::kCutShort,
       false,
       0,
       3,
       "ends at byte 3, after 1 whole frames",
       1},
      {"cut within a frame", "r 2\nr.dat 16 1\nr.dat 16 1\n", sixBytes,
       SignalProblemKind::kCutShort, false, 0, 6, "after 1 whole frames and part of another", 1},
      {"212 cut within a sample",
       "r 1\nr.dat 212 1\n",
       {{"r.dat", std::string("\x01\xF0\xFF\x05", 4)}},
       SignalProblemKind::kCutShort,
       false,
       0,
       4,
       "ends at byte 4",
       2},
      {"byte offset beyond the file", "r 1\nr.dat 16+9 1\n", sixBytes, SignalProblemKind::kCutShort,
       false, 0, 6, "ends at byte 6, before its first sample at byte 9", 0},
      {"checksum", "r 1 100 3\nr.dat 16 1 16 0 1 7 0 lead\n", sixBytes,
       SignalProblemKind::kChecksum, false, 2, 6,
       "its samples sum to 6, the header (line 2) says 7", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded decoded = ReadRecord(c.header, c.files);
    // Rejects follow-on problems as well as silence, and makes the access to the first element
    // valid.
    ASSERT_EQ(decoded.problems.size(), 1u);
    const SignalProblem& problem = decoded.problems[0];
    EXPECT_EQ(problem.kind, c.kind);
    EXPECT_EQ(problem.fatal, c.fatal);
    EXPECT_EQ(problem.line, c.line);
    EXPECT_EQ(problem.byte, c.byte);
    EXPECT_NE(problem.message.find(c.message), std::string::npos) << problem.message;
    // A header rejected outright can leave no signals at all, so there may be no signal 0 to look
    // at.
    const std::size_t kept = decoded.values.empty() ? 0 : decoded.values[0].size();
    EXPECT_EQ(kept, c.samplesKept);
  }
}

TEST(WfdbSignalReader, NamesAHeaderThatCannotBeOpened) {
  // Open gives back a reader even when the header cannot be opened; the failure is reported
  // through Problems, and Next yields nothing.
  const auto reader = WfdbSignalReader::Open(DataPath("wfdb_signal/none.hea"));
  SignalChunk chunk;
  EXPECT_FALSE(reader->Next(chunk));
  ASSERT_EQ(reader->Problems().size(), 1u);
  EXPECT_EQ(reader->Problems()[0].kind, SignalProblemKind::kFile);
  EXPECT_TRUE(reader->Stopped());
  EXPECT_NE(reader->Problems()[0].message.find("none.hea"), std::string::npos);
}

}  // namespace
