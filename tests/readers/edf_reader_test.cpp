/*
 * Checks EdfReader on recorded EDF and BDF files and on small files built field by field. The
 * recorded files are decoded a second time by DecodeIndependently, and both results must agree to
 * the bit. For the built files, EdfFile::Bytes joins a header to data made by Samples and Lists,
 * and ReadBytes passes the result through a reader. ReadAll sorts the chunks, which come signal by
 * signal, into one run of values for each signal. Well-formed files must give no problem, and each
 * faulty one exactly one, with its kind, severity and byte offset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "readers/edf_reader.h"
#include "tests/readers/reader_test_util.h"

namespace {

using namespace std::string_literals;
using kep::readers::EdfReader;
using kep::readers::SignalAnnotation;
using kep::readers::SignalChunk;
using kep::readers::SignalProblem;
using kep::readers::SignalProblemKind;
using kep_readers_test::DataPath;
using kep_readers_test::ReadFile;
using kep_readers_test::TrickleSource;

// Values are (digital - dmin) * ((pmax - pmin) / (dmax - dmin)) + pmin in doubles, here as in the
// reader: equal to the bit.
constexpr double kExact = 0;
// Annotation onsets are written with 7 decimals.
constexpr double kOnsetTolerance = 1e-9;

// Indexed by the reader's signal number, which leaves annotation signals out: a file with an ECG
// and an annotation signal has one entry here.
struct Decoded {
  std::vector<std::vector<double>> values;
  std::vector<std::vector<double>> chunkStarts;  // per signal, each chunk's startSeconds
  std::vector<SignalAnnotation> annotations;
  std::vector<SignalProblem> problems;
};

Decoded ReadAll(EdfReader& reader) {
  Decoded decoded;
  // Both tables are sized before the first Next, so the reader must know its signals once it is
  // constructed.
  decoded.values.resize(reader.Record().signals.size());
  decoded.chunkStarts.resize(reader.Record().signals.size());
  SignalChunk chunk;
  while (reader.Next(chunk)) {
    // The bounds-checked at() throws if a chunk names a signal that the record does not have.
    std::vector<double>& values = decoded.values.at(chunk.signal);
    // The first index counts samples within the chunk's own signal, not across the file.
    EXPECT_EQ(chunk.first, values.size());
    values.insert(values.end(), chunk.values, chunk.values + chunk.count);
    decoded.chunkStarts[chunk.signal].push_back(chunk.startSeconds);
  }
  // Copied after the drain, because the annotation lists lie in the data records and are met only
  // while reading.
  decoded.annotations = reader.Record().annotations;
  decoded.problems = reader.Problems();
  return decoded;
}

Decoded ReadBytes(const std::string& bytes) {
  // Declared before the reader that is built on it, so it is destroyed after it.
  TrickleSource source(bytes);
  EdfReader reader(source);
  return ReadAll(reader);
}

// The file's header and samples decoded here by fixed offsets, apart from the reader.
struct Independent {
  // The three vectors share one index, which counts ordinary signals only.
  std::vector<std::string> labels;
  std::vector<double> rates;
  std::vector<std::vector<double>> values;  // ordinary signals
};

// The width is the bytes of a sample: 2 in EDF, 3 in BDF. The signal headers are stored field by
// field, not signal by signal: all labels, then all of the next field, and so on. A field of
// signal s is therefore at 256 + ns * (widths of the fields before it) + s * (its own width). For
// the samples per record, the fields before it take 16 + 80 + 5 * 8 + 80 = 216 bytes.
Independent DecodeIndependently(const std::string& file, int width) {
  const auto number = [&file](std::size_t at, std::size_t size) {
    // std::stod stops at the first character that is no part of the number, so the padding spaces
    // do no harm.
    return std::stod(file.substr(at, size));
  };
  const auto ns = static_cast<std::size_t>(number(252, 4));
  const double duration = number(244, 8);
  const std::size_t records = static_cast<std::size_t>(number(236, 8));
  std::vector<std::size_t> spr(ns);
  std::size_t recordBytes = 0;
  for (std::size_t s = 0; s < ns; ++s) {
    spr[s] = static_cast<std::size_t>(number(256 + ns * 216 + s * 8, 8));
    // Annotation signals are counted too: they take up room in each record, and without them the
    // later offsets would be wrong.
    recordBytes += spr[s] * static_cast<std::size_t>(width);
  }
  Independent out;
  std::vector<std::size_t> ordinary;
  for (std::size_t s = 0; s < ns; ++s) {
    std::string label = file.substr(256 + s * 16, 16);
    // For a label of spaces only, find_last_not_of gives npos, adding 1 wraps it to 0, and the
    // whole label is erased.
    label.erase(label.find_last_not_of(' ') + 1);
    if (label.find("Annotations") == std::string::npos) {
      out.labels.push_back(label);
      out.rates.push_back(static_cast<double>(spr[s]) / duration);
      // Keeps the signal's place in the file, which the offsets below need, while the results are
      // numbered without the annotation signals.
      ordinary.push_back(s);
    }
  }
  out.values.resize(ordinary.size());
  for (std::size_t k = 0; k < ordinary.size(); ++k) {
    const std::size_t s = ordinary[k];
    const double pmin = number(256 + ns * 104 + s * 8, 8);
    const double pmax = number(256 + ns * 112 + s * 8, 8);
    const double dmin = number(256 + ns * 120 + s * 8, 8);
    const double dmax = number(256 + ns * 128 + s * 8, 8);
    // The bytes that the signals ahead of this one take within a data record.
    std::size_t before = 0;
    for (std::size_t t = 0; t < s; ++t) {
      before += spr[t] * static_cast<std::size_t>(width);
    }
    for (std::size_t r = 0; r < records; ++r) {
      for (std::size_t i = 0; i < spr[s]; ++i) {
        // Header, whole records, earlier signals, earlier samples. With two signals of 2 and 8
        // samples in 2 bytes each, a record has 20 bytes, and sample 1 of signal 0 in record 1 is
        // at 768 + 20 + 0 + 2 = 790.
        const std::size_t at = 256 * (ns + 1) + r * recordBytes + before + i * width;
        long value = 0;
        // The samples are little-endian, so the highest byte is taken first and moved up by each
        // following one.
        for (int b = width - 1; b >= 0; --b) {
          value = value * 256 + static_cast<unsigned char>(file[at + static_cast<std::size_t>(b)]);
        }
        const long range = width == 2 ? 65536 : 16777216;
        // Turns the unsigned value into two's complement: the bytes 80 FF give 65408, which is at
        // least 32768, so 65536 is taken off and -128 is left.
        value -= value >= range / 2 ? range : 0;
        // Keep the order of these operations: another grouping can round differently in the last
        // bit, and the comparison allows no difference.
        out.values[k].push_back(
            (static_cast<double>(value) - dmin) * ((pmax - pmin) / (dmax - dmin)) + pmin);
      }
    }
  }
  return out;
}

TEST(EdfReader, DecodesRecordedFilesAsAnIndependentDecodingDoes) {
  struct Case {
    const char* file;
    int width;
    std::size_t signals;
    double firstStart;  // of the first data record, from its annotation list
    int year;
  };
  const Case cases[] = {
      {"edf/test_generator.edf", 2, 11, 0, 2011},
      {"edf/test_generator.bdf", 3, 5, 0, 2000},
      {"edf/test_subsecond.edf", 2, 1, 0.3945312, 2020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto reader = EdfReader::Open(DataPath(c.file));
    const Decoded decoded = ReadAll(*reader);
    for (const SignalProblem& problem : decoded.problems) {
      ADD_FAILURE() << problem.message;
    }
    const Independent expected = DecodeIndependently(ReadFile(DataPath(c.file)), c.width);
    // Both counts are asserted before the loop below indexes the two results side by side.
    ASSERT_EQ(reader->Record().signals.size(), c.signals);
    ASSERT_EQ(expected.labels.size(), c.signals);
    ASSERT_TRUE(reader->Record().start);
    EXPECT_EQ(reader->Record().start->year, c.year);
    for (std::size_t s = 0; s < c.signals; ++s) {
      EXPECT_EQ(reader->Record().signals[s].label, expected.labels[s]);
      EXPECT_EQ(reader->Record().signals[s].rateHz, expected.rates[s]);
      EXPECT_EQ(reader->Record().signals[s].unit, "uV");
      ASSERT_EQ(decoded.values[s].size(), expected.values[s].size());
      for (std::size_t i = 0; i < expected.values[s].size(); ++i) {
        ASSERT_NEAR(decoded.values[s][i], expected.values[s][i], kExact)
            << "signal " << s << " " << i;
      }
      // Records of a continuous file follow on from the first one's start.
      for (std::size_t r = 0; r < decoded.chunkStarts[s].size(); ++r) {
        // Adding the chunk's number as seconds holds because the data records of these files last
        // 1 s.
        EXPECT_NEAR(decoded.chunkStarts[s][r], c.firstStart + static_cast<double>(r),
                    kOnsetTolerance);
      }
    }
  }
}

TEST(EdfReader, KeepsTheAnnotationsOfTheLists) {
  const auto reader = EdfReader::Open(DataPath("edf/test_subsecond.edf"));
  const Decoded decoded = ReadAll(*reader);
  struct Expected {
    double onset;
    const char* text;
  };
  const Expected expected[] = {{2.3457031, "XLSpike"},
                               {3.8867187, "Clip Note"},
                               {290.8964843, "XLEvent"},
                               {583.9667968, "XLSpike"}};
  // Exactly these four: the entries without text that only give a record's start must not appear
  // as annotations.
  ASSERT_EQ(decoded.annotations.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_NEAR(decoded.annotations[i].onsetSeconds, expected[i].onset, kOnsetTolerance);
    EXPECT_EQ(decoded.annotations[i].text, expected[i].text);
    // An annotation written without a duration has an empty one, not 0.
    EXPECT_FALSE(decoded.annotations[i].durationSeconds);
  }
}

// Hand-made files: a header of 256 bytes and 256 a signal, then data records.
struct EdfSignal {
  // The numbers are text, so that a test can write a field that is no number. The order of the
  // members matters, as the signals below are set up by position.
  std::string label;
  std::string dimension = "mV";
  std::string pmin = "-10";
  std::string pmax = "10";
  std::string dmin = "-100";
  std::string dmax = "100";
  // Samples in each data record. For an annotation signal this sets the size of its list: 8
  // samples of 2 bytes are 16 bytes.
  std::string spr = "2";
};

// Gives exactly the width asked for, cutting longer text and filling shorter text with spaces,
// because the fields of the header are found by their offsets alone.
std::string Padded(const std::string& text, std::size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}

struct EdfFile {
  bool bdf = false;
  // Chooses the variant: empty for plain EDF, "EDF+C" for records that follow on from each other,
  // "EDF+D" for records that each start at their own time. BDF+ has "BDF+C".
  std::string reserved = "EDF+C";
  std::string records = "1";
  std::string duration = "1";
  // Date and time go into the header without Padded, so each must be 8 characters long or all
  // later fields move.
  std::string date = "02.03.04";
  std::string time = "10.20.30";
  std::vector<EdfSignal> signals;
  std::string data;  // the data records' bytes

  [[nodiscard]] std::string Bytes() const {
    // The BDF version is the byte FF and seven letters, 8 bytes in all. The literal is split
    // because B is a hex digit and would be read as part of the escape.
    std::string bytes = bdf ? std::string("\xFF") + "BIOSEMI" : Padded("0", 8);
    bytes += Padded("X X X X", 80) + Padded("Startdate 02-MAR-2004 X X X", 80) + date + time;
    // The header's own size: 256 bytes and 256 more for each signal, so 768 for two signals.
    bytes += Padded(std::to_string(256 * (signals.size() + 1)), 8) + Padded(reserved, 44);
    bytes += Padded(records, 8) + Padded(duration, 8) + Padded(std::to_string(signals.size()), 4);
    // Writes one field for all signals before the next field begins, which is the order the format
    // asks for. The calls below must keep their order and widths; these add up to 256 bytes a
    // signal.
    const auto each = [&](auto field, std::size_t width) {
      for (const EdfSignal& signal : signals) {
        bytes += Padded(field(signal), width);
      }
    };
    each([](const EdfSignal& s) { return s.label; }, 16);
    each([](const EdfSignal&) { return std::string(); }, 80);
    each([](const EdfSignal& s) { return s.dimension; }, 8);
    each([](const EdfSignal& s) { return s.pmin; }, 8);
    each([](const EdfSignal& s) { return s.pmax; }, 8);
    each([](const EdfSignal& s) { return s.dmin; }, 8);
    each([](const EdfSignal& s) { return s.dmax; }, 8);
    each([](const EdfSignal&) { return std::string(); }, 80);
    each([](const EdfSignal& s) { return s.spr; }, 8);
    each([](const EdfSignal&) { return std::string(); }, 32);
    return bytes + data;
  }
};

// Samples little-endian in 2 or 3 bytes.
std::string Samples(const std::vector<int>& values, int width = 2) {
  std::string bytes;
  for (const int value : values) {
    for (int b = 0; b < width; ++b) {
      // Shifting the unsigned value gives the two's complement bytes of negative numbers: -128 in
      // 2 bytes is 80 FF.
      bytes += static_cast<char>((static_cast<unsigned>(value) >> (8 * b)) & 0xFF);
    }
  }
  return bytes;
}

// An annotation signal's bytes: the lists, padded with zeros to `size`.
std::string Lists(const std::string& lists, std::size_t size) {
  std::string bytes = lists;
  // A list longer than the size is cut, and its closing 0 byte may be lost with it.
  bytes.resize(size, '\0');
  return bytes;
}

// Scales that are powers of two, so that the values expected are exact.
const EdfSignal kEcg{"ECG", "mV", "-1", "1", "-128", "128", "2"};
// 8 samples of 2 bytes, so a list for this signal must be made 16 bytes long to fill its place in
// the record.
const EdfSignal kAnnotations{"EDF Annotations", "", "-1", "1", "-32768", "32767", "8"};

TEST(EdfReader, ReadsEachStructuralCase) {
  struct Case {
    const char* what;
    EdfFile file;
    std::vector<std::vector<double>> values;
    // One start for each data record, as each record gives one chunk of signal 0.
    std::vector<double> starts;  // of signal 0's chunks
    std::vector<std::string> annotations;
  };
  // Each of the two records holds two ECG samples and then one of Resp. The ECG scale is 2 / 256,
  // so 64 gives (64 + 128) / 128 - 1 = 0.5; the Resp scale is 1 / 4, so 2 gives 0.5.
  EdfFile plain;
  plain.reserved = "";
  plain.records = "2";
  plain.signals = {kEcg, {"Resp", "", "0", "1", "0", "4", "1"}};
  plain.data = Samples({-128, 128, 2}) + Samples({0, 64, 4});

  EdfFile discontinuous;
  discontinuous.reserved = "EDF+D";
  discontinuous.records = "3";
  EdfSignal longerLists = kAnnotations;
  // 16 samples of 2 bytes make room for the 32-byte lists below; the third list does not fit into
  // 16 bytes.
  longerLists.spr = "16";
  discontinuous.signals = {kEcg, longerLists};
  // A list opens with the record's start and an empty text. Byte 14 closes an onset or a text, 15
  // leads in a duration and 0 ends the entry. The s suffix keeps the 0 bytes, at which a plain
  // literal would end. The last list is put together from pieces because the 0 of "0.25" and the B
  // of "Beat" are hex digits and would join the escapes before them.
  discontinuous.data = Samples({0, 64}) + Lists("+0\x14\x14\0"s, 32) + Samples({128, -128}) +
                       Lists("+5.5\x14\x14\0"s, 32) + Samples({-64, 0}) +
                       Lists("+9\x14\x14\0+9.5\x15"s + "0.25\x14"s + "Beat\x14\0"s, 32);

  EdfFile bdf;
  bdf.bdf = true;
  bdf.reserved = "BDF+C";
  // Physical and digital ranges are the same, so the scale is 1 and the values come out as stored.
  // The samples are both ends of the 24-bit range and -1, which go wrong if the sign is not
  // extended from the third byte.
  bdf.signals = {{"ECG", "uV", "-8388608", "8388607", "-8388608", "8388607", "3"},
                 {"BDF Annotations", "", "-1", "1", "-8388608", "8388607", "3"}};
  bdf.data = Samples({-8388608, -1, 8388607}, 3) + Lists("+0\x14\x14\0"s, 9);

  EdfFile unknownCount = plain;
  // With -1 in place of the count, the reader must find the same two records from the length of
  // the data.
  unknownCount.records = "-1";

  const Case cases[] = {
      {"plain EDF: two signals at their own rates", plain, {{-1, 1, 0, 0.5}, {0.5, 1}}, {0, 1}, {}},
      {"EDF+D: each record at its list's onset, an annotation with a duration",
       discontinuous,
       {{0, 0.5, 1, -1, -0.5, 0}},
       {0, 5.5, 9},
       {"Beat"}},
      {"BDF+: 24-bit samples", bdf, {{-8388608, -1, 8388607}}, {0}, {}},
      {"no record count: read to the end", unknownCount, {{-1, 1, 0, 0.5}, {0.5, 1}}, {0, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded decoded = ReadBytes(c.file.Bytes());
    for (const SignalProblem& problem : decoded.problems) {
      ADD_FAILURE() << problem.message;
    }
    ASSERT_EQ(decoded.values.size(), c.values.size());
    for (std::size_t s = 0; s < c.values.size(); ++s) {
      ASSERT_EQ(decoded.values[s].size(), c.values[s].size());
      for (std::size_t i = 0; i < c.values[s].size(); ++i) {
        EXPECT_NEAR(decoded.values[s][i], c.values[s][i], kExact) << s << " " << i;
      }
    }
    ASSERT_EQ(decoded.chunkStarts[0].size(), c.starts.size());
    for (std::size_t r = 0; r < c.starts.size(); ++r) {
      EXPECT_NEAR(decoded.chunkStarts[0][r], c.starts[r], kOnsetTolerance);
    }
    ASSERT_EQ(decoded.annotations.size(), c.annotations.size());
    for (std::size_t a = 0; a < c.annotations.size(); ++a) {
      EXPECT_EQ(decoded.annotations[a].text, c.annotations[a]);
    }
  }
  // Read once more for the onset and duration of "Beat", as the table compares only the texts. The
  // onset is the annotation's own 9.5 s, not counted from its record's start at 9 s.
  const Decoded withDuration = ReadBytes(discontinuous.Bytes());
  ASSERT_EQ(withDuration.annotations.size(), 1u);
  EXPECT_NEAR(withDuration.annotations[0].onsetSeconds, 9.5, kOnsetTolerance);
  EXPECT_EQ(withDuration.annotations[0].durationSeconds, 0.25);
}

TEST(EdfReader, NamesEveryProblemWithItsPlace) {
  struct Case {
    const char* what;
    EdfFile file;
    // Needed for faults that EdfFile cannot express, such as a cut header or a wrong version.
    std::string bytes;  // instead of the file's, when not empty
    SignalProblemKind kind;
    bool fatal;
    std::uint64_t byte;
    const char* message;
  };
  // The layout behind the byte offsets below: a header of 768 bytes, the ECG samples from 768, the
  // annotation list from 772 and the end of the file at 788.
  EdfFile good;
  good.signals = {kEcg, kAnnotations};
  good.data = Samples({1, 2}) + Lists("+0\x14\x14\0"s, 16);
  const std::string goodBytes = good.Bytes();
  // Changes a copy, so each case differs from the good file only in its own fault.
  const auto with = [&good](auto change) {
    EdfFile file = good;
    change(file);
    return file;
  };
  std::string badVersion = goodBytes;
  badVersion[0] = '1';
  // Offsets in the signal headers are 256 + 2 * (widths of the fields before) + 8 for signal 1:
  // its physical minimum is at 256 + 208 + 8 = 472. A signal without a scale, a cut data record or
  // a bad list is not fatal, while most header faults are.
  const Case cases[] = {
      {"version", good, badVersion, SignalProblemKind::kHeader, true, 0,
       "version (byte 0) \"1       \" is neither EDF's"},
      {"cut within the header", good, goodBytes.substr(0, 100), SignalProblemKind::kHeader, true,
       100, "ends at byte 100, within the 256-byte header"},
      {"cut within the signal headers", good, goodBytes.substr(0, 600), SignalProblemKind::kHeader,
       true, 600, "within the signal headers"},
      {"number of records", with([](EdfFile& f) { f.records = "many"; }), "",
       SignalProblemKind::kHeader, true, 236, "number of data records (byte 236) \"many    \""},
      {"duration", with([](EdfFile& f) { f.duration = "-1"; }), "", SignalProblemKind::kHeader,
       true, 244, "duration of a data record (byte 244)"},
      {"duration 0 with a signal", with([](EdfFile& f) { f.duration = "0"; }), "",
       SignalProblemKind::kHeader, true, 244, "has no sampling rate"},
      {"physical minimum of signal 1", with([](EdfFile& f) { f.signals[1].pmin = "low"; }), "",
       SignalProblemKind::kHeader, true, 256 + 2 * 104 + 8,
       "signal 1 (\"EDF Annotations\"), physical minimum (byte 472) \"low\" is not a number"},
      {"digital maximum beyond 16 bits", with([](EdfFile& f) { f.signals[0].dmax = "40000"; }), "",
       SignalProblemKind::kHeader, true, 256 + 2 * 128,
       "digital maximum (byte 512) \"40000\" is not a whole number the samples can hold"},
      {"no samples per record", with([](EdfFile& f) { f.signals[0].spr = "0"; }), "",
       SignalProblemKind::kHeader, true, 256 + 2 * 216, "samples per data record (byte 688)"},
      {"a data record too large to buffer", with([](EdfFile& f) { f.signals[0].spr = "99999999"; }),
       "", SignalProblemKind::kUnsupported, true, 688, "more samples than this reader buffers"},
      {"no scale", with([](EdfFile& f) { f.signals[0].pmax = "-1"; }), "",
       SignalProblemKind::kHeader, false, 256 + 2 * 104,
       "signal 0 (\"ECG\"): the ranges \"-1\"..\"-1\" and \"-128\"..\"128\" give no scale"},
      {"cut within a data record", good, goodBytes.substr(0, goodBytes.size() - 3),
       SignalProblemKind::kCutShort, false, goodBytes.size() - 3,
       "ends at byte 785, within data record 0 (from byte 768) of the header's 1"},
      {"bytes after the last record", good, goodBytes + "xy", SignalProblemKind::kData, false,
       goodBytes.size(), "bytes after the header's 1 data records, from byte 788"},
      {"a list's onset", with([](EdfFile& f) {
         // The onset lacks its sign, which the format requires even for 0.
         f.data = Samples({1, 2}) + Lists("0\x14\x14\0"s, 16);
       }),
       "", SignalProblemKind::kData, false, 772,
       "data record 0, annotation list at byte 772: onset \"0\" is not a signed number"},
      {"a list without its end", with([](EdfFile& f) {
         // These 16 characters fill the list's room exactly, so no padding adds a 0 byte that
         // would end it.
         f.data = Samples({1, 2}) + std::string("+0\x14\x14+1\x14xxxxxxxxx", 16);
       }),
       "", SignalProblemKind::kData, false, 772, "no 0 byte ends the list"},
      {"an EDF+C record that does not follow on", with([](EdfFile& f) {
         // The second record starts at byte 788 and its list at 792. In a continuous file it must
         // start at 0 + 1 s, but its list says 3 s.
         f.records = "2";
         f.data += Samples({1, 2}) + Lists("+3\x14\x14\0"s, 16);
       }),
       "", SignalProblemKind::kData, false, 792,
       "data record 1 starts at 3.000000 s by its annotation list (byte 792), not at 1.000000 s"},
      {"EDF+D records that overlap", with([](EdfFile& f) {
         // The first record lasts from 0 to 1 s, so a second one at 0.5 s begins before the first
         // has ended. Gaps are allowed in EDF+D, overlaps are reported.
         f.reserved = "EDF+D";
         f.records = "2";
         f.data += Samples({1, 2}) + Lists("+0.5\x14\x14\0"s, 16);
       }),
       "", SignalProblemKind::kData, false, 792, "records overlap"},
      {"a malformed start", with([](EdfFile& f) { f.time = "10:20:30"; }), "",
       SignalProblemKind::kHeader, false, 168, "the start is left unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty string stands for "build it from the file", so this table cannot hold a case of an
    // empty input.
    const Decoded decoded = ReadBytes(c.bytes.empty() ? c.file.Bytes() : c.bytes);
    // Exactly one: a fault must not set off further reports about what follows from it.
    ASSERT_EQ(decoded.problems.size(), 1u);
    const SignalProblem& problem = decoded.problems[0];
    EXPECT_EQ(problem.kind, c.kind);
    EXPECT_EQ(problem.fatal, c.fatal);
    EXPECT_EQ(problem.byte, c.byte);
    EXPECT_NE(problem.message.find(c.message), std::string::npos) << problem.message;
  }
}

}  // namespace
