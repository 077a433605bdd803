/*
 * Runs one fuzz input through the text, WFDB annotation, HRM, FIT and WFDB header readers, one
 * Check function for each. A check takes the option byte off with Split, reads the rest once from
 * memory and once through a PieceSource, and requires equal results. It then tests the rules a
 * result must keep by itself, and last reads shortened copies, whose results must agree with the
 * whole's. Drain brings the different reading sources to one Outcome, which the comparison helpers
 * work on; the first broken rule aborts through Require.
 */
#include "tests/fuzz/reader_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/byte_source.h"
#include "readers/fit_reader.h"
#include "readers/frequency.h"
#include "readers/hrm_reader.h"
#include "readers/input_reader.h"
#include "readers/reading.h"
#include "readers/wfdb_reader.h"
#include "tests/fuzz/piece_source.h"

namespace kep_fuzz {

// The condition is evaluated before the call, so one that dereferences an optional has to guard it
// itself, as `!fits || *reading.rri == ...` does.
void Require(bool holds, const char* reader, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "%s reader: %s\n", reader, what);
    std::abort();
  }
}

// Compares representations, not values: a NaN equals the same NaN, and 0.0 differs from -0.0.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The view points into `data` and copies nothing, so the result is good only while the caller's
// buffer is. A single byte gives options and empty contents, which the readers still get to see.
std::optional<Input> Split(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return std::nullopt;
  }
  return Input{data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)};
}

namespace {

using kep::readers::ByteSource;
using kep::readers::Location;
using kep::readers::MemorySource;
using kep::readers::ReadError;
using kep::readers::Reading;
using kep::readers::ReadingSource;

// The messages of the only errors that concern no line of a text file.
constexpr std::string_view kNoHrData = "no [HRData] section";
// Matched as the beginning of a message, while kNoHrData must be the whole message. Rewording
// either one in its reader makes these checks fail until it is changed here too.
constexpr std::string_view kNoRecordLine = "no record line";

// Readings handed out until the end or an error, and the error.
struct Outcome {
  std::vector<Reading> readings;
  std::optional<ReadError> error;
};

// Error is asked for only once Next has returned false. Readings handed out before an error are
// kept, so two runs can be compared up to the point where they failed.
Outcome Drain(ReadingSource& source) {
  Outcome outcome;
  for (Reading reading; source.Next(reading);) {
    outcome.readings.push_back(reading);
  }
  outcome.error = source.Error();
  return outcome;
}

// Compares field by field; a field added to Reading goes unchecked in every comparison here until
// it is added to this list.
bool SameReading(const Reading& a, const Reading& b) {
  return a.at.kind == b.at.kind && a.at.line == b.at.line && a.at.annotation == b.at.annotation &&
         a.at.timeMs == b.at.timeMs && a.ms == b.ms && a.rri == b.rri && a.leftOutMs == b.leftOutMs;
}

// Two absent errors are the same, one absent and one present are not. The early return also keeps
// the dereferences below away from an empty optional.
bool SameError(const std::optional<ReadError>& a, const std::optional<ReadError>& b) {
  if (!a || !b) {
    return a.has_value() == b.has_value();
  }
  return a->line == b->line && a->message == b->message && a->where == b->where &&
         a->hint == b->hint;
}

// The first readings of `whole`, as many as `part` has, are exactly those of `part`.
bool StartsWith(const std::vector<Reading>& whole, const std::vector<Reading>& part) {
  // The size test must come first: this form of std::equal takes as many elements from `whole` as
  // `part` has, and would run past the end of a shorter `whole`. An empty `part` matches anything.
  return part.size() <= whole.size() &&
         std::equal(part.begin(), part.end(), whole.begin(), SameReading);
}

// With equal sizes, being a prefix means being the same list.
bool SameOutcome(const Outcome& a, const Outcome& b) {
  return a.readings.size() == b.readings.size() && StartsWith(a.readings, b.readings) &&
         SameError(a.error, b.error);
}

// ms is a whole number written without leading zeros or "-0"; the engine's value is that number
// when it is in 0..2^32-1, and there is none otherwise.
void CheckValue(const Reading& reading, const char* reader) {
  // For "-12" the sign is set aside and "12" is checked. "007", "-0", "-" and an empty text are
  // all refused.
  const std::string& ms = reading.ms;
  const bool negative = !ms.empty() && ms.front() == '-';
  const std::string_view digits = std::string_view(ms).substr(negative ? 1 : 0);
  const bool wellWritten =
      !digits.empty() &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      (digits.size() == 1 || digits.front() != '0') && !(negative && digits == "0");
  Require(wellWritten, reader, "a reading's ms is not a plainly written whole number");
  constexpr unsigned long long kLargest = 0xFFFFFFFFull;
  // The length is tested before std::stoull, which would throw on a number too long for 64 bits;
  // ten digits fit. 4294967295 must have an engine value, 4294967296 and -5 must not.
  const bool fits = !negative && digits.size() <= 10 && std::stoull(ms) <= kLargest;
  Require(reading.rri.has_value() == fits, reader,
          "a reading's engine value is absent for a value in 32 bits, or present for one outside");
  Require(!fits || *reading.rri == std::stoull(ms), reader,
          "a reading's engine value differs from its ms");
}

// Readings come in order of their place in the input, each with a value checked as above.
void CheckReadings(const std::vector<Reading>& readings, Location::Kind kind, const char* reader) {
  // Strictly increasing places mean that one line or annotation yields at most one reading. Lines
  // count from 1, while the first annotation number has no lower bound here.
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const Location& at = readings[i].at;
    Require(at.kind == kind, reader, "a reading located by the wrong kind of place");
    if (kind == Location::Kind::kLine) {
      Require(at.line > 0 && (i == 0 || at.line > readings[i - 1].at.line), reader,
              "reading lines not increasing from 1");
    } else {
      Require(i == 0 || at.annotation > readings[i - 1].at.annotation, reader,
              "reading annotations not increasing");
    }
    CheckValue(readings[i], reader);
  }
}

// Offsets just past a line break at about a quarter, a half and three quarters of the bytes.
std::vector<std::size_t> LineCuts(std::string_view bytes) {
  // In 40 bytes the searches start at 10, 20 and 30. If the only line break is at 35, all three
  // find it and the comparison with the last cut leaves just one, 36. Bytes without a line break
  // give no cuts, and a cut may equal the full length.
  std::vector<std::size_t> cuts;
  for (std::size_t quarter = 1; quarter <= 3; ++quarter) {
    const std::size_t end = bytes.find('\n', bytes.size() * quarter / 4);
    if (end != std::string_view::npos && (cuts.empty() || cuts.back() != end + 1)) {
      cuts.push_back(end + 1);
    }
  }
  return cuts;
}

// Counts line breaks, so an unfinished last line is not included. The prefixes made by LineCuts
// end in a break, which makes this their number of lines.
std::uint64_t LinesIn(std::string_view bytes) {
  return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// --- text --------------------------------------------------------------------------------------

using kep::readers::ColumnChoice;
using kep::readers::Comma;
using kep::readers::ReadOptions;
using kep::readers::TextLayout;
using kep::readers::Unit;

constexpr const char* kText = "text";

// Unit, comma and column from the option byte; what is left of it sizes the second pass's reads.
ReadOptions TextOptions(std::uint8_t choice) {
  // The byte is read as digits of base 3, 3 and 4, so the choices vary independently. 100 gives
  // unit 1 (100 % 3), comma 0 (33 % 3) and column case 3 (11 % 4), the name "RR"; CheckTextReader
  // makes 100 / 36 = 2 into reads of 3 bytes.
  ReadOptions options;
  options.unit = static_cast<Unit>(choice % 3);
  options.comma = static_cast<Comma>(choice / 3 % 3);
  switch (choice / 9 % 4) {
    case 1:
    case 2:
      options.column.kind = ColumnChoice::Kind::kIndex;
      // Equals the case label, so index 1 or 2. Case 0 leaves the column as ReadOptions sets it
      // up.
      options.column.index = choice / 9 % 4;
      break;
    case 3:
      options.column.kind = ColumnChoice::Kind::kName;
      options.column.name = "RR";
      break;
    default:
      break;
  }
  return options;
}

// Covers the error as well, so two failed scans are the same only if they failed alike.
bool SameLayout(const TextLayout& a, const TextLayout& b) {
  return a.firstDataLine == b.firstDataLine && a.skippedLines == b.skippedLines &&
         a.headerLine == b.headerLine && a.headerText == b.headerText &&
         a.delimiter == b.delimiter && a.oneField == b.oneField && a.columnIndex == b.columnIndex &&
         a.decimalComma == b.decimalComma && a.values == b.values &&
         a.valuesBelowTen == b.valuesBelowTen && a.seconds == b.seconds &&
         a.secondsDetected == b.secondsDetected && SameError(a.error, b.error);
}

// Both passes as the tool makes them: the layout from the whole bytes, then the values read in
// pieces.
struct TextRun {
  TextLayout layout;
  Outcome values;
};

// A layout with an error ends the run here, leaving `values` with neither readings nor error.
// Callers must therefore look at the layout's error first, since an empty `values` alone doesn't
// mean success.
TextRun ReadText(std::string_view bytes, const ReadOptions& options, std::size_t piece) {
  TextRun run;
  MemorySource first(bytes);
  run.layout = kep::readers::ScanText(first, options);
  if (!run.layout.error) {
    PieceSource second(bytes, piece);
    kep::readers::TextReader reader(second, run.layout);
    run.values = Drain(reader);
  }
  return run;
}

}  // namespace

void CheckTextReader(const std::uint8_t* data, std::size_t size) {
  const std::optional<Input> input = Split(data, size);
  if (!input) {
    return;
  }
  const ReadOptions options = TextOptions(input->options);
  // What is left of the byte is 0 to 7, so reads are 1 to 8 bytes. The 1 is needed because a
  // PieceSource with a piece of 0 would report the end at once.
  const std::size_t piece = 1 + input->options / 36;
  const TextRun whole = ReadText(input->bytes, options, piece);

  // ReadText scans its layout from memory, so the scan in pieces is made separately here.
  PieceSource pieces(input->bytes, piece);
  Require(SameLayout(whole.layout, kep::readers::ScanText(pieces, options)), kText,
          "the first pass lays out the same bytes differently when they come in pieces");
  // A third way to the same values: ReadIntervals takes the bytes in one call, and must agree with
  // the two passes on the readings and on the error.
  const kep::readers::ReadResult inMemory = kep::readers::ReadIntervals(input->bytes, options);
  // A layout error means the second pass didn't run, so it goes first. Both operands are members
  // of `whole`, so this refers to one of them without a copy.
  const std::optional<ReadError>& error =
      whole.layout.error ? whole.layout.error : whole.values.error;
  Require(SameOutcome(Outcome{whole.values.readings, error},
                      Outcome{inMemory.readings, inMemory.error}),
          kText, "the values differ between the input read whole and in pieces");

  if (whole.layout.error) {
    Require(!error->message.empty() && error->line > 0, kText,
            "an error without a message or a line");
  } else {
    // The first pass has to find every fault: a caller that has seen a good layout relies on the
    // values then coming through to the end.
    Require(!whole.values.error, kText, "the second pass fails on bytes the first pass took");
    Require(whole.values.readings.size() == whole.layout.values, kText,
            "the second pass hands out another number of values than the first counted");
    CheckReadings(whole.values.readings, Location::Kind::kLine, kText);
    Require(whole.values.readings.empty() ||
                whole.values.readings.front().at.line == whole.layout.firstDataLine,
            kText, "the first value is not on the first pass's first data line");
  }

  // Whole lines of the input are read as they are in the whole: the same error if any (an error
  // found past the cut cannot show), the same values unless the unit was detected differently.
  for (const std::size_t cut : LineCuts(input->bytes)) {
    const std::string_view part = input->bytes.substr(0, cut);
    const TextRun prefix = ReadText(part, options, piece);
    if (prefix.layout.error) {
      // The prefix must fail with the very error of the whole, line and message included. It has
      // no readings to compare then, hence the continue.
      Require(SameError(prefix.layout.error, whole.layout.error), kText,
              "a prefix fails where the whole does not, or otherwise");
      continue;
    }
    // The whole failed beyond this cut. Its second pass didn't run, so there are no readings to
    // hold the prefix against.
    if (whole.layout.error) {
      continue;
    }
    Require(prefix.values.readings.size() <= whole.values.readings.size(), kText,
            "a prefix yields more readings than the whole");
    // The unit may be judged from fewer values in the prefix, and the same text then gives other
    // milliseconds. Only the count, checked above, can be compared in that case.
    Require(prefix.layout.seconds != whole.layout.seconds ||
                StartsWith(whole.values.readings, prefix.values.readings),
            kText, "a prefix's readings are not the first of the whole's");
  }
}

// --- WFDB annotations ----------------------------------------------------------------------------

namespace {

using kep::readers::BeatSelection;
using kep::readers::Frequency;
using kep::readers::WfdbReadings;

constexpr const char* kWfdb = "WFDB";

// Sampling frequency and beat selection from the option byte; the rest sizes the second pass's
// reads.
constexpr std::string_view kFrequencies[] = {"360", "250", "128.5", "1000", "1"};
// Also tells PieceOf, through `2 * kFrequencyCount`, how many combinations selection and frequency
// take from the option byte, so a longer table needs no other change.
constexpr std::size_t kFrequencyCount = std::size(kFrequencies);

struct WfdbRun {
  Outcome outcome;
  std::uint64_t beats = 0;
  std::uint64_t leftOut = 0;
  std::string resolution;
  bool endWord = false;
};

// The counts and the end word are read after Drain, when the decoder has gone through the whole
// input. They are copied out because the decoder ends with `readings`.
WfdbRun ReadAnnotations(ByteSource& source, const Frequency& frequency, BeatSelection selection) {
  WfdbReadings readings(source, frequency, selection);
  WfdbRun run;
  run.outcome = Drain(readings);
  run.beats = readings.Decoder().BeatCount();
  run.leftOut = readings.Decoder().LeftOut();
  run.resolution = readings.Decoder().TimeResolution().text;
  run.endWord = readings.Decoder().EndWordRead();
  return run;
}

}  // namespace

void CheckWfdbReader(const std::uint8_t* data, std::size_t size) {
  const std::optional<Input> input = Split(data, size);
  if (!input) {
    return;
  }
  // The lowest bit picks the beats and the next part the frequency: 7 gives normal beats (7 % 2 =
  // 1) and "1000" (7 / 2 % 5 = 3).
  const BeatSelection selection =
      input->options % 2 == 0 ? BeatSelection::kAll : BeatSelection::kNormal;
  const std::optional<Frequency> frequency =
      kep::readers::ParseFrequency(kFrequencies[input->options / 2 % kFrequencyCount]).frequency;
  // Must come before the reads below, which dereference the frequency.
  Require(frequency.has_value(), kWfdb, "a frequency of the option table does not parse");
  const std::size_t piece = PieceOf(input->options, 2 * kFrequencyCount);

  MemorySource first(input->bytes);
  const WfdbRun whole = ReadAnnotations(first, *frequency, selection);
  PieceSource pieces(input->bytes, piece);
  const WfdbRun second = ReadAnnotations(pieces, *frequency, selection);
  // Beat counts, resolution and end word are compared too, since a difference in them need not
  // show in the readings.
  Require(SameOutcome(whole.outcome, second.outcome) && whole.beats == second.beats &&
              whole.leftOut == second.leftOut && whole.resolution == second.resolution &&
              whole.endWord == second.endWord,
          kWfdb, "the two passes differ");

  const std::vector<Reading>& readings = whole.outcome.readings;
  CheckReadings(readings, Location::Kind::kAnnotation, kWfdb);
  if (const std::optional<ReadError>& error = whole.outcome.error) {
    // An annotation file has no lines, so the error must say where it is in words and leave the
    // line at 0.
    Require(!error->message.empty() && !error->where.empty() && error->line == 0, kWfdb,
            "an error without a message or a place, or with a line");
    Require(!whole.endWord, kWfdb, "both an error and the end-of-file word");
  } else {
    // Each interval between consecutive beats is either handed out or left out.
    Require(readings.size() + whole.leftOut == (whole.beats > 0 ? whole.beats - 1 : 0), kWfdb,
            "intervals kept and left out do not add up to the beats");
  }
  if (selection == BeatSelection::kAll) {
    Require(whole.leftOut == 0 && std::all_of(readings.begin(), readings.end(),
                                              [](const Reading& r) { return r.leftOutMs == 0; }),
            kWfdb, "intervals left out with every beat selected");
  }

  // A file cut anywhere hands out the first intervals of the whole; a file read without a fault
  // can fail only as cut short.
  for (std::size_t quarter = 1; quarter <= 3; ++quarter) {
    // Cuts at any byte, not at a line break, so a cut can fall inside an annotation: 10 bytes are
    // cut at 2, 5 and 7.
    const std::string_view part = input->bytes.substr(0, input->bytes.size() * quarter / 4);
    MemorySource cut(part);
    const WfdbRun prefix = ReadAnnotations(cut, *frequency, selection);
    Require(StartsWith(readings, prefix.outcome.readings), kWfdb,
            "a cut file's intervals are not the first of the whole's");
    // rfind from position 0 tests how the message begins. Nothing is asked of the prefix's error
    // when the whole fails as well.
    Require(whole.outcome.error || !prefix.outcome.error ||
                prefix.outcome.error->message.rfind("truncated", 0) == 0,
            kWfdb, "a cut of a sound file fails other than as truncated");
  }
}

// --- HRM
// -------------------------------------------------------------------------------------------

namespace {

constexpr const char* kHrm = "HRM";

Outcome ReadHrm(ByteSource& source) {
  kep::readers::HrmReadings readings(source);
  return Drain(readings);
}

}  // namespace

void CheckHrmReader(const std::uint8_t* data, std::size_t size) {
  const std::optional<Input> input = Split(data, size);
  if (!input) {
    return;
  }
  MemorySource first(input->bytes);
  const Outcome whole = ReadHrm(first);
  PieceSource pieces(input->bytes, PieceOf(input->options));
  Require(SameOutcome(whole, ReadHrm(pieces)), kHrm, "the two passes differ");

  CheckReadings(whole.readings, Location::Kind::kLine, kHrm);
  if (whole.error) {
    // The `!=` between two conditions lets exactly one hold: either the error has a line, or it is
    // the missing section, which has none.
    Require(!whole.error->message.empty() &&
                (whole.error->line > 0) != (whole.error->message == kNoHrData),
            kHrm, "an error without a message, or without a line other than for no [HRData]");
  }

  // Whole lines read as in the whole: the same readings, and no error of its own except that the
  // section of values may not have begun yet.
  for (const std::size_t cut : LineCuts(input->bytes)) {
    MemorySource part(input->bytes.substr(0, cut));
    const Outcome prefix = ReadHrm(part);
    Require(StartsWith(whole.readings, prefix.readings), kHrm,
            "a prefix's readings are not the first of the whole's");
    // A prefix may stop before the section of values, so it can lack one even where the whole
    // reads well. Any other error must be the whole's own.
    Require(
        !prefix.error || prefix.error->message == kNoHrData || SameError(prefix.error, whole.error),
        kHrm, "a prefix fails otherwise than the whole");
  }
}

// --- FIT -----------------------------------------------------------------------------------------

namespace {

constexpr const char* kFit = "FIT";

// Keeps the decoder's own error beside the one in `outcome`, because the checks need its byte
// offset and its kind.
struct FitRun {
  Outcome outcome;
  std::optional<kep::readers::FitError> error;
  bool crcMatched = true;
  std::optional<std::uint32_t> start;
  std::uint64_t hrvMessages = 0;
};

FitRun ReadFit(ByteSource& source, bool ignoreCrc) {
  kep::readers::FitReadings readings(source, ignoreCrc);
  FitRun run;
  run.outcome = Drain(readings);
  run.error = readings.Decoder().Error();
  run.crcMatched = readings.Decoder().CrcMatched();
  run.start = readings.Decoder().StartTime();
  run.hrvMessages = readings.Decoder().HrvMessages();
  return run;
}

}  // namespace

void CheckFitReader(const std::uint8_t* data, std::size_t size) {
  const std::optional<Input> input = Split(data, size);
  if (!input) {
    return;
  }
  // The lowest bit asks the reader to go on despite a CRC that doesn't match; the 2 passed to
  // PieceOf below accounts for that bit.
  const bool ignoreCrc = input->options % 2 == 1;
  MemorySource first(input->bytes);
  const FitRun whole = ReadFit(first, ignoreCrc);
  PieceSource pieces(input->bytes, PieceOf(input->options, 2));
  const FitRun second = ReadFit(pieces, ignoreCrc);
  Require(SameOutcome(whole.outcome, second.outcome) && whole.crcMatched == second.crcMatched &&
              whole.start == second.start && whole.hrvMessages == second.hrvMessages,
          kFit, "the two passes differ");

  const std::vector<Reading>& readings = whole.outcome.readings;
  CheckReadings(readings, Location::Kind::kAnnotation, kFit);
  // The sum includes the current interval, so a reading's time is the end of its interval: 800 and
  // 810 must come with times 800 and 1610. It is 64 bits wide so that long recordings don't
  // overflow it.
  std::int64_t sum = 0;
  for (const Reading& reading : readings) {
    sum += static_cast<std::int64_t>(*reading.rri);
    Require(*reading.rri < 0xFFFF && reading.at.timeMs == sum, kFit,
            "a padding value handed out, or a time other than the intervals' running sum");
  }
  if (const std::optional<ReadError>& error = whole.outcome.error) {
    // The place in words must be built from the decoder's offset. An offset equal to the size is
    // allowed, for a fault met at the very end.
    Require(!error->message.empty() && error->line == 0 && whole.error &&
                error->where == "byte " + std::to_string(whole.error->offset) &&
                whole.error->offset <= input->bytes.size(),
            kFit, "an error without a message or a byte within the file");
  }
  // A mismatch may pass without an error only when ignoring was asked for; otherwise the readings
  // must end in an error.
  Require(ignoreCrc || whole.crcMatched || whole.outcome.error, kFit,
          "a CRC that does not match read without being asked");

  // A file cut anywhere hands out the first intervals of the whole, never more; a sound file cut
  // fails only as cut short or, cut before its first hrv message, as holding none.
  for (std::size_t quarter = 1; quarter <= 3; ++quarter) {
    MemorySource cut(input->bytes.substr(0, input->bytes.size() * quarter / 4));
    const FitRun prefix = ReadFit(cut, ignoreCrc);
    Require(StartsWith(readings, prefix.outcome.readings), kFit,
            "a cut file's intervals are not the first of the whole's");
    using Kind = kep::readers::FitError::Kind;
    // Both kinds are accepted only because the whole is sound: a cut can remove the hrv messages,
    // but can't bring in another fault. If the whole failed, the kind isn't checked.
    Require(whole.outcome.error || !prefix.error || prefix.error->kind == Kind::kCutShort ||
                prefix.error->kind == Kind::kNoBeatToBeat,
            kFit, "a cut of a sound file fails other than as cut short");
  }
}

// --- WFDB record header ------------------------------------------------------------------------

namespace {

constexpr const char* kHeader = "WFDB header";

// Compares the frequencies' fields only when both are present; otherwise they are the same only if
// both are absent.
bool SameHeader(const kep::readers::WfdbHeader& a, const kep::readers::WfdbHeader& b) {
  const auto& fa = a.samplingFrequency;
  const auto& fb = b.samplingFrequency;
  const bool sameFrequency = fa && fb ? fa->mantissa == fb->mantissa &&
                                            fa->decimals == fb->decimals && fa->text == fb->text
                                      : fa.has_value() == fb.has_value();
  return sameFrequency && a.line == b.line && a.error == b.error;
}

}  // namespace

void CheckWfdbHeader(const std::uint8_t* data, std::size_t size) {
  const std::optional<Input> input = Split(data, size);
  if (!input) {
    return;
  }
  MemorySource first(input->bytes);
  const kep::readers::WfdbHeader whole = kep::readers::ReadWfdbHeader(first);
  PieceSource pieces(input->bytes, PieceOf(input->options));
  Require(SameHeader(whole, kep::readers::ReadWfdbHeader(pieces)), kHeader,
          "read whole and in pieces, the header differs");

  // An empty error text means success here, and then there must be a positive frequency and the
  // line it came from.
  if (whole.error.empty()) {
    Require(whole.samplingFrequency && whole.samplingFrequency->mantissa > 0 && whole.line > 0,
            kHeader, "a frequency without a line, or not positive");
  } else {
    Require(!whole.samplingFrequency, kHeader, "both a frequency and an error");
    // As for HRM, exactly one must hold: a line number, or a message that begins with the missing
    // record line.
    Require((whole.line > 0) != (whole.error.rfind(kNoRecordLine, 0) == 0), kHeader,
            "an error without a line other than for no record line");
  }

  // The record line decides: a prefix that holds it reads as the whole, one without it has none.
  for (const std::size_t cut : LineCuts(input->bytes)) {
    const std::string_view part = input->bytes.substr(0, cut);
    MemorySource source(part);
    const kep::readers::WfdbHeader prefix = kep::readers::ReadWfdbHeader(source);
    // With the record line at 3, a prefix with three line breaks holds it complete and must read
    // like the whole, error included. One with two breaks must report no record line. If the whole
    // has none either, its line is 0 and every prefix takes the other branch.
    if (whole.line > 0 && whole.line <= LinesIn(part)) {
      Require(SameHeader(prefix, whole), kHeader, "a prefix with the record line reads otherwise");
    } else {
      Require(prefix.line == 0 && prefix.error.rfind(kNoRecordLine, 0) == 0, kHeader,
              "a prefix without the record line finds one");
    }
  }
}

}  // namespace kep_fuzz
