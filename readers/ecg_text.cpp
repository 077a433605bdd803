/*
 * Turns rows of delimited text into chunks of ECG samples by reading the text twice. The
 * constructor runs the first pass, which picks the columns from the header line and works out the
 * stamps' unit, the usual step, the rate and the unit of the values. It then opens the text again
 * and skips to the first data row, so that Next can pull rows through ReadSample, cutting a chunk
 * where the stamps jump. Both passes parse with ReadRow, so a row means the same in each. A fatal
 * problem sets m_ended, after which Next gives no more chunks.
 */
#include "readers/ecg_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include "readers/decimal.h"
#include "readers/message_text.h"
#include "readers/text.h"

namespace kep::readers {
namespace {

constexpr std::size_t kNominalSteps = 256;  // steps from which the usual step is found
constexpr std::size_t kUnitValues = 1000;   // values from which the unit is found
constexpr double kSlowestStep = 1.0 / 50;   // seconds: the detector's rates
constexpr double kFastestStep = 1.0 / 5000;
// The order matters: the first of these found anywhere in the header is the delimiter, wherever it
// stands in the line. "time;ecg, raw" is thus split at the comma and not recognised as a header.
constexpr std::string_view kDelimiters = ",;\t";

std::string Lower(std::string_view text) {
  std::string lower(text);
  // tolower is undefined for negative values, which a plain char above 127 may be, hence the
  // unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool Has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

bool IsTimeName(const std::string& lower) {
  return Has(lower, "time") || Has(lower, "stamp") || lower == "t" || lower == "ns";
}

bool IsEcgName(const std::string& lower) {
  // Time names are ruled out first, so that "ecg timestamp" can never be taken for the column of
  // values.
  return !IsTimeName(lower) && (Has(lower, "ecg") || Has(lower, "ekg") || Has(lower, "voltage") ||
                                Has(lower, "uv") || Has(lower, "mv") || Has(lower, "\xC2\xB5V"));
}

std::optional<double> StampSecondsOfName(const std::string& lower) {
  // The fractions of a second come before "sec", since "nanoseconds", "microseconds" and
  // "milliseconds" contain it too and would otherwise be read as whole seconds.
  if (Has(lower, "ns") || Has(lower, "nano")) {
    return 1e-9;
  }
  if (Has(lower, "us") || Has(lower, "\xC2\xB5s") || Has(lower, "micro")) {
    return 1e-6;
  }
  if (Has(lower, "ms") || Has(lower, "milli")) {
    return 1e-3;
  }
  if (Has(lower, "[s]") || Has(lower, "(s)") || Has(lower, "_s") || Has(lower, "sec")) {
    return 1.0;
  }
  return std::nullopt;
}

// Fields are views of `line` and live no longer than it. Empty fields are kept, so a column keeps
// its index in a row with blanks. Quotes are merely trimmed from the ends: a delimiter between
// quotes still splits.
std::vector<std::string_view> SplitOn(std::string_view line, char delimiter) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t end = line.find(delimiter, start);
    // For the last field `end` is npos, and substr cuts the oversized count down to the rest of
    // the line.
    fields.push_back(Trim(line.substr(start, end - start), " \t\r\""));
    if (end == std::string_view::npos) {
      return fields;
    }
    start = end + 1;
  }
}

}  // namespace

// Where the columns are and how the file is written.
struct EcgTextReader::Layout {
  char delimiter = ',';
  std::size_t timeColumn = 0;
  std::size_t ecgColumn = 0;
  // Counted from 1; 0 means no header has been found yet, which is what the search in FirstPass
  // loops on.
  std::size_t headerLine = 0;
  std::optional<double> unitFromName;  // seconds a stamp unit
  std::string label;
  std::string valueUnit;  // "mV" or "uV", from the name or empty
};

bool IsEcgTextHeader(std::string_view line) {
  line = Trim(line, " \t\r");
  for (const char delimiter : kDelimiters) {
    if (line.find(delimiter) == std::string_view::npos) {
      continue;
    }
    bool time = false;
    bool ecg = false;
    for (const std::string_view field : SplitOn(line, delimiter)) {
      const std::string lower = Lower(field);
      time = time || IsTimeName(lower);
      ecg = ecg || IsEcgName(lower);
    }
    // Returns for the first delimiter present without trying the others, which keeps this in step
    // with the delimiter FirstPass picks for the same line.
    return time && ecg;
  }
  return false;
}

EcgTextReader::EcgTextReader(std::unique_ptr<SignalFiles> files, std::string name,
                             std::optional<double> rateHz)
    : m_files(std::move(files)), m_name(std::move(name)), m_layout(std::make_unique<Layout>()) {
  if (!FirstPass()) {
    // Needed for a file that does not open: FirstPass then stores the problem directly, without
    // AddProblem, which would have set this.
    m_ended = true;
    return;
  }
  // A given rate replaces the measured one in the record and in chunk starts, but the first pass
  // must still succeed, and gaps are still judged by the step found from the stamps.
  if (rateHz) {
    m_rateHz = *rateHz;
  }
  SignalInfo info;
  info.label = m_layout->label;
  info.rateHz = m_rateHz;
  info.unit = m_layout->valueUnit;
  m_record.signals.push_back(info);
  std::string error;
  m_second = m_files->Open(m_name, error);
  if (!m_second) {
    AddProblem(0, "cannot read again: " + error, true);
    return;
  }
  m_lines = std::make_unique<LineSplitter>(*m_second, kLongestLine);
  // The line number is tested before Next is called, so exactly the lines up to and including the
  // header are consumed and the first data row is the next one read.
  for (std::string_view line;
       m_lines->LineNumber() < m_layout->headerLine && m_lines->Next(line);) {
  }
  m_values.reserve(kChunkSamples);
  m_stamps.reserve(m_sampleTimes ? kChunkSamples : 0);
}

// Defined here because Layout is incomplete in the header, where unique_ptr could not delete it.
EcgTextReader::~EcgTextReader() = default;

// Never null: if the file cannot be opened, the reader returned has the reason in Problems() and
// gives no chunks.
std::unique_ptr<EcgTextReader> EcgTextReader::Open(const std::string& path) {
  return std::make_unique<EcgTextReader>(std::make_unique<FolderFiles>(std::string()), path);
}

void EcgTextReader::AddProblem(std::size_t line, std::string message, bool fatal) {
  SignalProblem problem;
  problem.kind = SignalProblemKind::kData;
  problem.file = m_name;
  problem.line = line;
  problem.message = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + message;
  problem.fatal = fatal;
  m_problems.push_back(std::move(problem));
  m_ended = m_ended || fatal;
}

bool EcgTextReader::ReadRow(std::string_view line, std::size_t number, Row& row) {
  const std::vector<std::string_view> fields = SplitOn(line, m_layout->delimiter);
  // Just the two columns used must be present: with the time in column 0 and the ECG in column 2,
  // a row needs 3 fields, and further ones are ignored.
  const std::size_t needed = std::max(m_layout->timeColumn, m_layout->ecgColumn) + 1;
  if (fields.size() < needed) {
    AddProblem(
        number,
        "fewer than the header's " + std::to_string(needed) + " columns: " + QuoteInput(line),
        true);
    return false;
  }
  const std::string_view stamp = fields[m_layout->timeColumn];
  // Digits alone are kept exact while they fit 64 bits: ns since 1970 take 19 digits, which a
  // double would round to 256 ns.
  row.whole = AllDigits(stamp) && stamp.size() <= 19;
  row.wholeStamp = 0;
  for (std::size_t i = 0; row.whole && i < stamp.size(); ++i) {
    const int digit = stamp[i] - '0';
    // Tests for overflow before multiplying. After 922337203685477580 a digit 7 still fits and
    // gives the largest 64-bit value, while an 8 does not: the stamp then goes through ParseReal
    // as a double.
    row.whole = row.wholeStamp <= (std::numeric_limits<std::int64_t>::max() - digit) / 10;
    row.wholeStamp = row.whole ? row.wholeStamp * 10 + digit : 0;
  }
  if (!row.whole) {
    const std::optional<double> value = ParseReal(stamp);
    if (!value) {
      AddProblem(number, "time stamp " + QuoteInput(stamp) + " is not a number", true);
      return false;
    }
    // Set for stamps that are not whole and otherwise left as it was. FirstPass reuses its Row, so
    // `stamp` may be read only where `whole` is false.
    row.stamp = *value;
  }
  std::string ecg(fields[m_layout->ecgColumn]);
  // With commas as delimiter a decimal comma would already have split the cell; with ';' or a tab,
  // "0,812" becomes "0.812".
  if (m_layout->delimiter != ',') {
    std::replace(ecg.begin(), ecg.end(), ',', '.');  // a decimal comma
  }
  if (ecg.empty()) {
    row.value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  const std::optional<double> parsed = ParseReal(ecg);
  if (!parsed) {
    AddProblem(number, "ECG value " + QuoteInput(ecg) + " is not a number", true);
    return false;
  }
  row.value = *parsed;
  return true;
}

// The header, the usual step, the unit of the stamps and of the values, and the rate.
bool EcgTextReader::FirstPass() {
  std::string error;
  const std::unique_ptr<ByteSource> source = m_files->Open(m_name, error);
  if (!source) {
    m_problems.push_back(UnopenedFileProblem(m_name, "cannot open " + error));
    return false;
  }
  LineSplitter lines(*source, kLongestLine);
  std::string_view line;
  while (m_layout->headerLine == 0 && lines.Next(line)) {
    if (!IsEcgTextHeader(line)) {
      continue;
    }
    m_layout->headerLine = lines.LineNumber();
    const std::string_view trimmed = Trim(line, " \t\r");
    // The result can be dereferenced unchecked, because IsEcgTextHeader has just found one of the
    // delimiters in this line.
    m_layout->delimiter = *std::find_if(kDelimiters.begin(), kDelimiters.end(), [&](char d) {
      return trimmed.find(d) != std::string_view::npos;
    });
    const std::vector<std::string_view> names = SplitOn(trimmed, m_layout->delimiter);
    // The first time column whose name gives its unit ("sensor timestamp [ns]" rather than a
    // phone's clock written as a date), else the first time column.
    bool timeFound = false;
    bool ecgFound = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string lower = Lower(names[i]);
      if (IsTimeName(lower) && StampSecondsOfName(lower) && !m_layout->unitFromName) {
        timeFound = true;
        m_layout->timeColumn = i;
        m_layout->unitFromName = StampSecondsOfName(lower);
      }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string lower = Lower(names[i]);
      if (!timeFound && IsTimeName(lower)) {
        timeFound = true;
        m_layout->timeColumn = i;
      } else if (!ecgFound && IsEcgName(lower)) {
        ecgFound = true;
        m_layout->ecgColumn = i;
        m_layout->label = std::string(names[i]);
        m_layout->valueUnit = Has(lower, "uv") || Has(lower, "\xC2\xB5v") || Has(lower, "micro")
                                  ? "uV"
                              : Has(lower, "mv") ? "mV"
                                                 : "";
      }
    }
  }
  if (m_layout->headerLine == 0) {
    AddProblem(0, "no header line naming a time stamp column and an ECG column", true);
    return false;
  }
  // The steps in the stamps' own unit; the first kNominalSteps of them set the usual one.
  std::vector<double> firstSteps;
  Row previous;
  Row row;
  std::uint64_t rows = 0;
  bool wholeStamps = true;  // every row's stamp is a whole number
  double largest = 0;
  std::vector<double> pending;  // steps seen before the usual one is known
  double steps = 0;
  double spanned = 0;
  double nominal = 0;
  // Two whole stamps are subtracted as integers before the conversion, so 1700000000004000000 less
  // 1700000000000000000 is exactly 4000000. As doubles both would be rounded first.
  const auto difference = [](const Row& later, const Row& earlier) {
    return later.whole && earlier.whole
               ? static_cast<double>(later.wholeStamp - earlier.wholeStamp)
               : (later.whole ? static_cast<double>(later.wholeStamp) : later.stamp) -
                     (earlier.whole ? static_cast<double>(earlier.wholeStamp) : earlier.stamp);
  };
  const auto count = [&](double step) {
    // A repeated stamp counts as a step of no length, so samples stamped in bursts still give the
    // right average. Steps back and gaps are left out: with a usual step of 4 ms, 12 ms is counted
    // and 13 ms is not.
    if (step >= 0 && step <= kGapSteps * nominal) {
      steps += 1;
      spanned += step;
    }
  };
  while (lines.Next(line)) {
    if (Trim(line, " \t\r").empty()) {
      continue;
    }
    if (!ReadRow(line, lines.LineNumber(), row)) {
      return false;
    }
    wholeStamps = wholeStamps && row.whole;
    ++rows;
    if (rows <= kUnitValues && std::isfinite(row.value)) {
      largest = std::max(largest, std::fabs(row.value));
    }
    if (rows > 1) {
      const double step = difference(row, previous);
      if (nominal > 0) {
        count(step);
      } else {
        // Steps of any sign wait here until the usual step is known and then pass through `count`,
        // so that early steps are held to the same limit as later ones. Only positive ones go into
        // the median, which repeated stamps would pull to 0.
        pending.push_back(step);
        if (step > 0) {
          firstSteps.push_back(step);
        }
        if (firstSteps.size() == kNominalSteps) {
          std::nth_element(firstSteps.begin(), firstSteps.begin() + kNominalSteps / 2,
                           firstSteps.end());
          nominal = firstSteps[kNominalSteps / 2];
          for (const double earlier : pending) {
            count(earlier);
          }
          pending.clear();
        }
      }
    }
    previous = row;
  }
  // A file with fewer than 256 positive steps takes the median of those it has: 4, 4 and 40 give
  // 4, so the one gap does not distort it.
  if (nominal == 0 && !firstSteps.empty()) {
    std::nth_element(firstSteps.begin(), firstSteps.begin() + firstSteps.size() / 2,
                     firstSteps.end());
    nominal = firstSteps[firstSteps.size() / 2];
    for (const double earlier : pending) {
      count(earlier);
    }
  }
  // Next also returns false when reading fails, so this must come before a rate is made from part
  // of a file.
  if (source->Failed()) {
    AddProblem(0, "reading failed: " + source->FailureReason(), true);
    return false;
  }
  if (rows < 2 || spanned <= 0) {
    AddProblem(0, "fewer than two samples with increasing time stamps: no rate", true);
    return false;
  }
  double unit = m_layout->unitFromName.value_or(0);
  if (unit == 0) {
    // The accepted steps span a factor of 100 and the units lie 1000 apart, so no more than one
    // can fit. A step of 4 is too long as seconds and fits as milliseconds, giving 250 Hz. A unit
    // taken from the column's name is not checked against this range.
    for (const double candidate : {1.0, 1e-3, 1e-6, 1e-9}) {
      if (nominal * candidate <= kSlowestStep && nominal * candidate >= kFastestStep) {
        unit = candidate;
        break;
      }
    }
  }
  if (unit == 0) {
    AddProblem(0,
               "the time stamps step by " + std::to_string(nominal) +
                   ": no unit (s, ms, us, ns) makes that a sampling rate of 50 to 5000 Hz",
               true);
    return false;
  }
  m_unit = unit == 1.0    ? StampUnit::kSeconds
           : unit == 1e-3 ? StampUnit::kMilliseconds
           : unit == 1e-6 ? StampUnit::kMicroseconds
                          : StampUnit::kNanoseconds;
  m_nominalStep = nominal * unit;
  // The mean rather than the usual step gives the rate: at 130 Hz, stamps in whole milliseconds
  // step by 7 or 8, and the median 8 would give 125 Hz.
  m_rateHz = steps / (spanned * unit);
  m_sampleTimes = wholeStamps && m_unit == StampUnit::kNanoseconds;
  // A guess from the size of the values, which are handed out unscaled either way. If none of the
  // first rows has a value, `largest` is 0 and the unit is mV.
  if (m_layout->valueUnit.empty()) {
    m_layout->valueUnit = largest > kMicrovoltsAbove ? "uV" : "mV";
  }
  return true;
}

double EcgTextReader::UnitSeconds() const {
  switch (m_unit) {
    case StampUnit::kNanoseconds:
      return 1e-9;
    case StampUnit::kMicroseconds:
      return 1e-6;
    case StampUnit::kMilliseconds:
      return 1e-3;
    case StampUnit::kSeconds:
      break;
  }
  return 1.0;
}

// The next row of the second pass as a sample, its time in seconds from the first stamp.
bool EcgTextReader::ReadSample(Sample& sample) {
  for (std::string_view line; m_lines->Next(line);) {
    if (Trim(line, " \t\r").empty()) {
      continue;
    }
    Row row;
    if (!ReadRow(line, m_lines->LineNumber(), row)) {
      return false;
    }
    // The first row read becomes the origin, so its own time is 0.
    if (!m_firstStamp) {
      m_firstStamp = row;
    }
    const Row& origin = *m_firstStamp;
    const double stamp = row.whole ? static_cast<double>(row.wholeStamp) : row.stamp;
    const double from =
        row.whole && origin.whole
            ? static_cast<double>(row.wholeStamp - origin.wholeStamp)
            : stamp - (origin.whole ? static_cast<double>(origin.wholeStamp) : origin.stamp);
    sample.seconds = from * UnitSeconds();
    sample.value = row.value;
    sample.stamp = row.wholeStamp;
    return true;
  }
  // Tells a failed read from the plain end of the file, which returns false without a problem.
  if (m_second->Failed()) {
    AddProblem(m_lines->LineNumber(), "reading failed: " + m_second->FailureReason(), true);
  }
  return false;
}

bool EcgTextReader::Next(SignalChunk& chunk) {
  if (m_ended) {
    return false;
  }
  m_values.clear();
  m_stamps.clear();
  const std::uint64_t first = m_handedOut;
  while (m_values.size() < kChunkSamples) {
    Sample sample;
    if (m_pending) {
      sample = *m_pending;
      m_pending.reset();
    } else if (!ReadSample(sample)) {
      break;
    }
    const bool started = m_handedOut + m_values.size() > 0;
    const double step = sample.seconds - m_previousSeconds;
    // A step back in time starts a new segment just as a gap does. m_previousSeconds is left alone
    // when the sample is put off, so the next call finds the same jump, now with no values
    // collected, and counts the gap there, once.
    if (started && (step > kGapSteps * m_nominalStep || step < 0)) {
      if (!m_values.empty()) {
        m_pending = sample;  // the chunk ends before the gap; the next one starts after it
        break;
      }
      ++m_gaps;
      m_segmentStart = sample.seconds;
      m_segmentFirst = m_handedOut;
    } else if (!started) {
      m_segmentStart = sample.seconds;
    }
    m_previousSeconds = sample.seconds;
    m_values.push_back(sample.value);
    if (m_sampleTimes) {
      m_stamps.push_back(sample.stamp);
    }
  }
  // Reached with values still collected, a failed row does not lose them: they go out as a last,
  // shorter chunk and the following call returns false.
  if (m_values.empty()) {
    m_ended = true;
    return false;
  }
  chunk.signal = 0;
  chunk.first = first;
  // Counted from the segment's first sample at the rate, not read from a stamp: with a segment
  // from 10 s at sample 5000 and 250 Hz, a chunk from sample 9096 starts at 10 + 4096 / 250 =
  // 26.384 s.
  chunk.startSeconds = m_segmentStart + static_cast<double>(first - m_segmentFirst) / m_rateHz;
  // Points into the reader's own buffer, which the next call refills.
  chunk.values = m_values.data();
  chunk.count = m_values.size();
  m_handedOut += m_values.size();
  return true;
}

}  // namespace kep::readers
