/*
 * Turns a text header and the binary sample files it names into chunks of physical values.
 * ReadWfdbSignalHeader feeds lines to HeaderParser, which fills a WfdbSignalHeader; the reader's
 * constructor then runs OpenFiles, which groups the signals by file and sizes the buffers. From
 * there the caller pulls with Next: once the buffered chunk has been handed out signal by signal,
 * it calls Fill, which gathers whole frames through ReadFrame and ReadSample and converts them.
 * Trouble is collected as SignalProblem entries, and m_ended is the shared flag that stops further
 * filling.
 */
#include "readers/wfdb_signal.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

#include "readers/decimal.h"
#include "readers/message_text.h"
#include "readers/text.h"

namespace kep::readers {
namespace {

constexpr std::string_view kNoFile = "~";
// Used when the record line stops before its frequency field.
constexpr std::uint64_t kDefaultFrameRate = 250;
// A format added here also needs its decoding in ReadSample and, unless its lowest value is
// -32768, a case in MissingCode: both treat a format they don't list as a 16-bit one.
constexpr int kReadFormats[] = {16, 24, 32, 61, 80, 160, 212};
// File, format, gain, resolution, ADC zero, initial value, checksum and block size; what follows
// the eighth field is the description.
constexpr int kFieldsBeforeDescription = 8;

// Whole text as an integer of type T, or none.
template <typename T>
std::optional<T> WholeNumber(std::string_view text) {
  T value{};
  // std::from_chars takes a leading '-' for signed types but refuses '+', so the plus is dropped
  // first.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Comparing stop with end refuses trailing text such as "12a"; a number outside the range of T
  // comes back as an error. For an unsigned T a minus sign is an error too.
  if (text.empty() || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

// The code with which each format marks a missing sample: its lowest value.
std::int32_t MissingCode(int format) {
  // Compared with what ReadSample returns, so these are values after decoding: format 80 stores
  // byte 0 for -128. The default serves 16, 61 and 160.
  switch (format) {
    case 212:
      return -2048;
    case 80:
      return -128;
    case 24:
      return -(1 << 23);
    case 32:
      return std::numeric_limits<std::int32_t>::min();
    default:
      return -32768;
  }
}

// Reads the low `bits` bits as two's complement. Bits above them must be zero on entry. With 12
// bits, 0xFFF ^ 0x800 is 2047, and 2047 - 2048 gives -1; 0x001 becomes 2049 - 2048 = 1.
std::int32_t SignExtend(std::uint32_t value, int bits) {
  const std::uint32_t sign = 1u << (bits - 1);
  return static_cast<std::int32_t>((value ^ sign)) - static_cast<std::int32_t>(sign);
}

std::string ReadFormatsText() {
  std::string text;
  for (const int format : kReadFormats) {
    text += (text.empty() ? "" : ", ") + std::to_string(format);
  }
  return text;
}

// Parses the record and signal lines of a header, appending what is wrong with them.
class HeaderParser {
 public:
  HeaderParser(WfdbSignalHeader& header, std::vector<SignalProblem>& problems)
      : m_header(header), m_problems(problems) {}

  // Must succeed before SignalCount means anything; `fields` needs at least one entry, which a
  // non-blank line provides.
  bool RecordLine(std::size_t line, const std::vector<std::string_view>& fields);
  // The signal lines the record line announces.
  [[nodiscard]] std::size_t SignalCount() const { return m_signalCount; }
  // `fields` must be views into `text`, because the description is located by pointer distance
  // between the two.
  bool SignalLine(std::size_t line, std::string_view text,
                  const std::vector<std::string_view>& fields);

  bool Fail(std::size_t line, std::string message, SignalProblemKind kind) {
    SignalProblem problem;
    problem.kind = kind;
    problem.line = line;
    problem.message =
        line == 0 ? std::move(message) : "header line " + std::to_string(line) + ": " + message;
    problem.fatal = true;
    m_problems.push_back(std::move(problem));
    return false;
  }
  bool Fail(std::size_t line, std::string message) {
    return Fail(line, std::move(message), SignalProblemKind::kHeader);
  }

 private:
  void BaseTime(std::size_t line, const std::vector<std::string_view>& fields);
  bool FormatField(std::size_t line, std::string_view text, WfdbSignalLine& signal);
  bool GainField(std::size_t line, std::string_view text, WfdbSignalLine& signal);

  // Both references belong to the caller and are written as parsing goes on, so a failed parse can
  // leave the header partly filled.
  WfdbSignalHeader& m_header;
  std::vector<SignalProblem>& m_problems;
  // Stays 0 until the record line's count has been accepted.
  std::size_t m_signalCount = 0;
};

std::string FieldText(std::string_view what, std::string_view text) {
  return std::string(what) + " " + QuoteInput(text);
}

bool HeaderParser::RecordLine(std::size_t line, const std::vector<std::string_view>& fields) {
  m_header.record = std::string(fields[0]);
  if (fields[0].find('/') != std::string_view::npos) {
    return Fail(line,
                "record " + QuoteInput(fields[0]) +
                    " is a multi-segment record: read each of its segments as a record",
                SignalProblemKind::kUnsupported);
  }
  // The count is parsed as signed so that "-1" reaches the range check below and is reported like
  // any other bad count.
  const std::optional<int> count = fields.size() > 1 ? WholeNumber<int>(fields[1]) : std::nullopt;
  if (!count || *count < 0) {
    return Fail(line, fields.size() > 1 ? FieldText("number of signals", fields[1]) +
                                              " is not a "
                                              "whole number"
                                        : "no number of signals");
  }
  // Refused here, so later code can rely on at least one signal; OpenFiles divides by the samples
  // in a frame.
  if (*count == 0) {
    return Fail(line, "the record has no signals (annotations only)");
  }
  m_signalCount = static_cast<std::size_t>(*count);
  m_header.frameRate = Frequency{kDefaultFrameRate, 0, "250"};
  if (fields.size() > 2) {
    // Only the part before a '/' is the frame rate: "360/720" is read as 360. Without a slash find
    // gives npos and the whole field is kept.
    const std::string_view text = fields[2].substr(0, fields[2].find('/'));
    const ParsedFrequency parsed = ParseFrequency(text);
    if (!parsed.frequency) {
      return Fail(line, FieldText("sampling frequency", text) + " is not a positive number");
    }
    m_header.frameRate = *parsed.frequency;
  }
  // An absent count and a count of 0 are treated alike later on: the record's length is unknown
  // and the end of the data decides it.
  if (fields.size() > 3) {
    const std::optional<std::uint64_t> frames = WholeNumber<std::uint64_t>(fields[3]);
    if (!frames) {
      return Fail(line, FieldText("number of samples", fields[3]) + " is not a whole number");
    }
    m_header.frames = *frames;
  }
  BaseTime(line, fields);
  return true;
}

// `[[hh:]mm:]ss[.s]` and `dd/mm/yyyy`: a malformed one is named, and the record read without it.
void HeaderParser::BaseTime(std::size_t line, const std::vector<std::string_view>& fields) {
  // Field 4 is the time and field 5 the date; without a time there is nothing to read, and that is
  // no problem.
  if (fields.size() <= 4) {
    return;
  }
  RecordStart start;
  double parts[3] = {0, 0, 0};
  int count = 0;
  bool valid = true;
  // Splits at the colons from left to right. A fourth part makes the time invalid before it could
  // be written past the end of `parts`.
  for (std::string_view rest = fields[4]; valid;) {
    const std::size_t colon = rest.find(':');
    const std::optional<double> part = ParseReal(rest.substr(0, colon));
    valid = part && *part >= 0 && count < 3;
    if (valid) {
      parts[count++] = *part;
    }
    if (colon == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(colon + 1);
  }
  // The last part is the seconds; those before it minutes and hours.
  // Checked before a part becomes an int: a part beyond int's range has no int value.
  if (valid) {
    // Counted from the end because the leading parts are optional: "10:30:05" gives hour 10,
    // minute 30, second 5, while "1:30" gives minute 1, second 30.
    const double second = parts[count - 1];
    const double minute = count > 1 ? parts[count - 2] : 0;
    const double hour = count > 2 ? parts[0] : 0;
    valid = second < 60 && minute < 60 && hour < 24;
    if (valid) {
      start.second = second;
      start.minute = static_cast<int>(minute);
      start.hour = static_cast<int>(hour);
    }
  }
  if (valid && fields.size() > 5) {
    const std::string_view date = fields[5];
    const std::size_t first = date.find('/');
    // With no first slash this stays npos, which leaves month and year empty and so makes the date
    // invalid.
    const std::size_t second = first == std::string_view::npos ? first : date.find('/', first + 1);
    const std::optional<int> day = WholeNumber<int>(date.substr(0, first));
    const std::optional<int> month =
        second == std::string_view::npos
            ? std::nullopt
            : WholeNumber<int>(date.substr(first + 1, second - first - 1));
    const std::optional<int> year =
        second == std::string_view::npos ? std::nullopt : WholeNumber<int>(date.substr(second + 1));
    // A range check only: the day is not compared with the length of the month, so 31/02/2000
    // passes.
    valid = day && month && year && *day >= 1 && *day <= 31 && *month >= 1 && *month <= 12;
    if (valid) {
      start.hasDate = true;
      start.day = *day;
      start.month = *month;
      start.year = *year;
    }
  }
  // Unlike Fail, this does not mark the problem as fatal, and the caller carries on. A bad date
  // discards a good time as well, since `start` is stored only when everything passed.
  if (!valid) {
    SignalProblem problem;
    problem.kind = SignalProblemKind::kHeader;
    problem.line = line;
    problem.message = "header line " + std::to_string(line) + ": base time " +
                      QuoteInput(fields[4]) +
                      (fields.size() > 5 ? " " + QuoteInput(fields[5]) : std::string()) +
                      " is not a time [[hh:]mm:]ss and date dd/mm/yyyy: the start is left unknown";
    m_problems.push_back(std::move(problem));
    return;
  }
  m_header.start = start;
}

// `format[xSPF][:skew][+offset]`
bool HeaderParser::FormatField(std::size_t line, std::string_view text, WfdbSignalLine& signal) {
  // For "16x2+512" the format is "16", then the loop takes "2" after 'x' and "512" after '+'. With
  // no mark, `end` is npos, the whole text is the format and the loop does not run.
  const std::size_t end = text.find_first_of("x:+");
  const std::optional<int> format = WholeNumber<int>(text.substr(0, end));
  if (!format) {
    return Fail(line, FieldText("format", text) + " is not a number");
  }
  signal.format = *format;
  for (std::size_t at = end; at != std::string_view::npos;) {
    const char mark = text[at];
    const std::size_t next = text.find_first_of("x:+", at + 1);
    const std::string_view number = text.substr(
        at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    const std::optional<std::uint64_t> value = WholeNumber<std::uint64_t>(number);
    if (!value) {
      return Fail(line, FieldText("format", text) + ": " + QuoteInput(number) + " after '" +
                            std::string(1, mark) + "' is not a whole number");
    }
    // The lower bound keeps every frame from being empty of this signal; the upper one limits the
    // buffers, which hold at least one whole frame.
    if (mark == 'x') {
      if (*value < 1 || *value > 1024) {
        return Fail(line, FieldText("format", text) + ": samples per frame not in 1..1024");
      }
      signal.samplesPerFrame = static_cast<int>(*value);
    } else if (mark == ':') {
      // A skew of 0 changes nothing and is accepted; any other would need samples shifted between
      // signals.
      if (*value != 0) {
        return Fail(line, FieldText("format", text) + ": a skew between signals is not read",
                    SignalProblemKind::kUnsupported);
      }
    } else {
      signal.byteOffset = *value;
    }
    at = next;
  }
  // Checked after the suffixes, so a malformed suffix is reported ahead of an unread format.
  if (!IsReadWfdbFormat(signal.format)) {
    return Fail(line,
                "format " + std::to_string(signal.format) +
                    " is not read (formats read: " + ReadFormatsText() + ")",
                SignalProblemKind::kUnsupported);
  }
  return true;
}

// `gain[(baseline)][/unit]`
bool HeaderParser::GainField(std::size_t line, std::string_view text, WfdbSignalLine& signal) {
  // For "200(1024)/mV" the unit is "mV", the baseline 1024 and the gain 200. The unit is cut off
  // first, so that the closing parenthesis must be the last character of what remains.
  const std::size_t slash = text.find('/');
  std::string_view gain = text.substr(0, slash);
  if (slash != std::string_view::npos) {
    signal.unit = std::string(text.substr(slash + 1));
    if (signal.unit.empty()) {
      return Fail(line, FieldText("gain", text) + ": no unit after '/'");
    }
  }
  const std::size_t open = gain.find('(');
  if (open != std::string_view::npos) {
    if (gain.back() != ')') {
      return Fail(line, FieldText("gain", text) + ": the baseline has no closing ')'");
    }
    // The 2 removes both parentheses: in "200(1024)" `open` is 3 and the size 9, leaving 9 - 3 - 2
    // = 4 characters.
    const std::string_view baseline = gain.substr(open + 1, gain.size() - open - 2);
    const std::optional<std::int64_t> value = WholeNumber<std::int64_t>(baseline);
    if (!value) {
      return Fail(line, FieldText("gain", text) + ": baseline " + QuoteInput(baseline) +
                            " is not a whole number");
    }
    signal.baseline = *value;
    gain = gain.substr(0, open);
  }
  const std::optional<double> value = ParseReal(gain);
  if (!value || *value < 0) {
    return Fail(line, FieldText("gain", text) + " is not a number of 0 or more");
  }
  // A gain of 0 means uncalibrated. The default takes its place, which also keeps Fill from
  // dividing by zero.
  signal.calibrated = *value > 0;
  signal.gain = signal.calibrated ? *value : kWfdbDefaultGain;
  return true;
}

bool HeaderParser::SignalLine(std::size_t line, std::string_view text,
                              const std::vector<std::string_view>& fields) {
  // Built locally and appended only after all its fields have passed, so a refused line leaves no
  // half-filled entry in the header.
  WfdbSignalLine signal;
  signal.line = line;
  signal.file = std::string(fields[0]);
  if (signal.file == kNoFile) {
    return Fail(line, "signal without a file ('~') is not read", SignalProblemKind::kUnsupported);
  }
  if (fields.size() < 2) {
    return Fail(line, "signal line without a format");
  }
  if (!FormatField(line, fields[1], signal)) {
    return false;
  }
  // adczero first: it is the default of the baseline and of the initial value.
  if (fields.size() > 4) {
    const std::optional<std::int64_t> zero = WholeNumber<std::int64_t>(fields[4]);
    if (!zero) {
      return Fail(line, FieldText("ADC zero", fields[4]) + " is not a whole number");
    }
    signal.adcZero = *zero;
  }
  // Set before GainField runs, which overwrites the baseline only if the gain field carries one in
  // parentheses. The initial value is likewise replaced below if its field is present.
  signal.baseline = signal.adcZero;
  signal.initialValue = signal.adcZero;
  if (fields.size() > 2 && !GainField(line, fields[2], signal)) {
    return false;
  }
  if (fields.size() > 3) {
    const std::optional<int> bits = WholeNumber<int>(fields[3]);
    if (!bits || *bits < 0 || *bits > 32) {
      return Fail(line, FieldText("ADC resolution", fields[3]) + " is not a number of bits");
    }
    signal.adcResolution = *bits;
  }
  // Parallel to `targets`: entry i belongs to field 5 + i. The null target marks the checksum,
  // which is stored separately because its absence has a meaning: VerifyChecksums skips a signal
  // without one.
  const char* names[] = {"initial value", "checksum", "block size"};
  std::int64_t* targets[] = {&signal.initialValue, nullptr, &signal.blockSize};
  for (std::size_t i = 0; i < 3 && 5 + i < fields.size(); ++i) {
    const std::optional<std::int64_t> value = WholeNumber<std::int64_t>(fields[5 + i]);
    if (!value) {
      return Fail(line, FieldText(names[i], fields[5 + i]) + " is not a whole number");
    }
    if (targets[i] != nullptr) {
      *targets[i] = *value;
    } else {
      signal.checksum = *value;
    }
  }
  // The description may contain blanks, so it is cut from the original text instead of being
  // joined from fields, which keeps its inner spacing. It starts where the eighth field ends.
  if (fields.size() > kFieldsBeforeDescription) {
    const std::string_view last = fields[kFieldsBeforeDescription - 1];
    const std::size_t after = static_cast<std::size_t>(last.data() + last.size() - text.data());
    signal.description = std::string(Trim(text.substr(after), " \t"));
  }
  if (signal.description.empty()) {
    // The signal has not been appended yet, so the size is its own index, counted from 0.
    signal.description = "signal " + std::to_string(m_header.signals.size());
  }
  m_header.signals.push_back(std::move(signal));
  return true;
}

}  // namespace

bool IsReadWfdbFormat(int format) {
  for (const int read : kReadFormats) {
    if (read == format) {
      return true;
    }
  }
  return false;
}

// Returns false once a fatal problem has been added. True does not mean that `problems` is empty:
// an unreadable base time is listed there and the header still accepted.
bool ReadWfdbSignalHeader(ByteSource& source, WfdbSignalHeader& header,
                          std::vector<SignalProblem>& problems) {
  HeaderParser parser(header, problems);
  LineSplitter lines(source, kLongestLine);
  bool recordLineRead = false;
  std::size_t signalsLeft = 0;
  std::string_view line;
  // Stops after the last announced signal line, so whatever follows it in the header is not
  // parsed.
  while ((!recordLineRead || signalsLeft > 0) && lines.Next(line)) {
    const std::string_view text = Trim(line, " \t\r");
    // Tested before the length check, so an overlong comment is skipped, not refused.
    if (text.empty() || text.front() == '#') {
      continue;
    }
    if (lines.Cut()) {
      return parser.Fail(lines.LineNumber(), LineTooLong(line));
    }
    const std::vector<std::string_view> fields = BlankSeparatedFields(text);
    if (!recordLineRead) {
      recordLineRead = true;
      if (!parser.RecordLine(lines.LineNumber(), fields)) {
        return false;
      }
      signalsLeft = parser.SignalCount();
      continue;
    }
    if (!parser.SignalLine(lines.LineNumber(), text, fields)) {
      return false;
    }
    --signalsLeft;
  }
  // Checked before the two shortage cases, because a read error also ends the loop early and would
  // otherwise be reported as an incomplete header.
  if (source.Failed()) {
    return parser.Fail(lines.LineNumber(), "reading failed: " + source.FailureReason(),
                       SignalProblemKind::kFile);
  }
  if (!recordLineRead) {
    return parser.Fail(0, "no record line (only comments and blank lines)");
  }
  if (signalsLeft > 0) {
    return parser.Fail(lines.LineNumber(),
                       "the header ends after " + std::to_string(header.signals.size()) +
                           " of its " + std::to_string(parser.SignalCount()) + " signal lines");
  }
  return true;
}

// The signals stored in one file, interleaved frame by frame in the header's order.
struct WfdbSignalReader::Group {
  std::string file;
  int format = 0;
  std::vector<std::size_t> signals;
  // Declared before `bytes`, which is built on it: members are destroyed in reverse order, so
  // `bytes` goes first. Held by pointer, both stay at the same address when the group is moved
  // into m_groups.
  std::unique_ptr<ByteSource> source;
  std::unique_ptr<ChunkedBytes> bytes;
  bool halfGroup = false;  // format 212: the second sample of the last three bytes is pending
  std::int32_t pending = 0;
};

// Reads the whole header here and keeps no reference to it, so the caller may destroy that source
// afterwards. Failure shows in m_problems and in a reader that has ended, not in an exception of
// its own.
WfdbSignalReader::WfdbSignalReader(ByteSource& header, std::unique_ptr<SignalFiles> files)
    : m_files(std::move(files)) {
  if (!ReadWfdbSignalHeader(header, m_header, m_problems)) {
    m_ended = true;
    return;
  }
  m_record.name = m_header.record;
  m_record.start = m_header.start;
  const double frameRateHz = FrequencyHz(m_header.frameRate);
  for (const WfdbSignalLine& line : m_header.signals) {
    SignalInfo info;
    info.label = line.description;
    // A signal with several samples per frame runs faster than the frames: 250 frames per second
    // with 2 samples each is 500 Hz.
    info.rateHz = frameRateHz * line.samplesPerFrame;
    info.unit = line.unit;
    info.calibrated = line.calibrated;
    // Comes out as 0 when the header gives no number of frames, so 0 means unknown.
    info.expectedSamples = m_header.frames * static_cast<std::uint64_t>(line.samplesPerFrame);
    m_record.signals.push_back(std::move(info));
  }
  OpenFiles();
}

// For a header that could not be opened: the reader exists only to carry the problem, and Next has
// nothing to give.
WfdbSignalReader::WfdbSignalReader(SignalProblem unopened)
    : m_problems{std::move(unopened)}, m_ended(true) {}

// Defined here, where Group is a complete type, since destroying m_groups needs its definition.
WfdbSignalReader::~WfdbSignalReader() = default;

std::unique_ptr<WfdbSignalReader> WfdbSignalReader::Open(const std::string& headerPath) {
  // The same object later opens the signal files, so their names are looked up where the header
  // was found.
  auto files = std::make_unique<FolderFiles>(FolderOf(headerPath));
  std::string error;
  std::unique_ptr<ByteSource> header = files->Open(
      headerPath.substr(headerPath.rfind('/') == std::string::npos ? 0 : headerPath.rfind('/') + 1),
      error);
  if (!header) {
    return std::unique_ptr<WfdbSignalReader>(new WfdbSignalReader(
        UnopenedFileProblem(headerPath, "cannot open the record header " + ShowName(error))));
  }
  return std::make_unique<WfdbSignalReader>(*header, std::move(files));
}

// A fatal problem ends the reader for good; a later non-fatal one does not undo that. Callers that
// must stop on a non-fatal problem set m_ended themselves.
void WfdbSignalReader::AddProblem(SignalProblemKind kind, const std::string& file, std::size_t line,
                                  std::optional<std::uint64_t> byte, std::string message,
                                  bool fatal) {
  SignalProblem problem;
  problem.kind = kind;
  problem.file = file;
  problem.line = line;
  problem.byte = byte;
  problem.message = std::move(message);
  problem.fatal = fatal;
  m_problems.push_back(std::move(problem));
  m_ended = m_ended || fatal;
}

// Consecutive signal lines naming the same file share it; the file is opened once and its
// first line's byte offset passed over.
void WfdbSignalReader::OpenFiles() {
  const std::size_t count = m_header.signals.size();
  for (std::size_t i = 0; i < count; ++i) {
    const WfdbSignalLine& line = m_header.signals[i];
    // Comparing with the last group is enough to join neighbours; the loop further down catches a
    // name that returns after another file. Such an order is refused because a group's signals are
    // taken as interleaved in header order.
    if (!m_groups.empty() && m_groups.back().file == line.file) {
      if (m_groups.back().format != line.format) {
        AddProblem(SignalProblemKind::kHeader, {}, line.line, std::nullopt,
                   "header line " + std::to_string(line.line) + ": signals " +
                       std::to_string(m_groups.back().signals.front()) + " and " +
                       std::to_string(i) + " share file " + ShowName(line.file) +
                       " in different formats",
                   true);
        return;
      }
      m_groups.back().signals.push_back(i);
      continue;
    }
    for (const Group& group : m_groups) {
      if (group.file == line.file) {
        AddProblem(SignalProblemKind::kHeader, {}, line.line, std::nullopt,
                   "header line " + std::to_string(line.line) + ": file " + ShowName(line.file) +
                       " is named again after other files: signals sharing a file are listed "
                       "together",
                   true);
        return;
      }
    }
    // Tested before opening, so the number of files held open stays within the limit.
    if (m_groups.size() == kMostSignalFiles) {
      AddProblem(SignalProblemKind::kUnsupported, {}, line.line, std::nullopt,
                 "header line " + std::to_string(line.line) + ": a record of more than " +
                     std::to_string(kMostSignalFiles) + " signal files is not read",
                 true);
      return;
    }
    Group group;
    group.file = line.file;
    group.format = line.format;
    group.signals.push_back(i);
    std::string error;
    group.source = m_files->Open(line.file, error);
    if (!group.source) {
      AddProblem(SignalProblemKind::kFile, line.file, line.line, std::nullopt,
                 "cannot open signal file " + ShowName(error), true);
      return;
    }
    group.bytes = std::make_unique<ChunkedBytes>(*group.source);
    // Skipping fewer bytes than asked means that the data ran out before the first sample. The
    // problem is not fatal, hence the explicit m_ended. Each early return in this function leaves
    // m_ended set, because the buffers below have not been sized.
    if (group.bytes->Skip(line.byteOffset) < line.byteOffset) {
      AddProblem(SignalProblemKind::kCutShort, line.file, 0, group.bytes->Offset(),
                 "record cut short: " + ShowName(line.file) + " ends at byte " +
                     std::to_string(group.bytes->Offset()) + ", before its first sample at byte " +
                     std::to_string(line.byteOffset),
                 false);
      m_ended = true;
      return;
    }
    m_groups.push_back(std::move(group));
  }
  std::size_t frameSamples = 0;
  for (const WfdbSignalLine& line : m_header.signals) {
    frameSamples += static_cast<std::size_t>(line.samplesPerFrame);
  }
  // Whole frames only, and at least one, even if a single frame exceeds kChunkSamples. For
  // example, signals with 1 and 2 samples per frame need 3 per frame, so a chunk of 12000 samples
  // would hold 4000 frames.
  m_capacityFrames = std::max<std::size_t>(1, kChunkSamples / frameSamples);
  m_raw.resize(count);
  m_values.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t size =
        m_capacityFrames * static_cast<std::size_t>(m_header.signals[i].samplesPerFrame);
    m_raw[i].resize(size);
    m_values[i].resize(size);
  }
  m_read.assign(count, 0);
  m_missing.assign(count, 0);
  m_sums.assign(count, 0);
}

std::uint64_t WfdbSignalReader::SamplesRead(std::size_t signal) const {
  // Also gives 0 for a reader that ended before OpenFiles sized the counters.
  return signal < m_read.size() ? m_read[signal] : 0;
}

std::uint64_t WfdbSignalReader::MissingSamples(std::size_t signal) const {
  // Counted when a chunk is converted, whereas SamplesRead advances as Next hands samples out, so
  // this can already include samples the caller has yet to receive.
  return signal < m_missing.size() ? m_missing[signal] : 0;
}

// Hands out one signal's share of the chunk per call, in header order. `chunk.values` points into
// the reader's own buffer, which the next Fill overwrites, so a caller must use or copy it before
// asking for more.
bool WfdbSignalReader::Next(SignalChunk& chunk) {
  while (true) {
    while (m_nextSignal < m_header.signals.size() && m_chunkFrames > 0) {
      const std::size_t signal = m_nextSignal++;
      const std::size_t count =
          m_chunkFrames * static_cast<std::size_t>(m_header.signals[signal].samplesPerFrame);
      chunk.signal = signal;
      // Taken before m_read advances, so it is the index of the chunk's first sample. At 500 Hz,
      // index 1000 starts at 2 seconds.
      chunk.first = m_read[signal];
      chunk.startSeconds = static_cast<double>(chunk.first) / m_record.signals[signal].rateHz;
      chunk.values = m_values[signal].data();
      chunk.count = count;
      m_read[signal] += count;
      return true;
    }
    // m_ended is looked at only after the buffered signals are gone, so the whole frames read
    // before an end or a failure still reach the caller.
    if (m_ended || !Fill()) {
      return false;
    }
  }
}

// Reads up to a chunk of whole frames into the buffers and converts them; false when none.
bool WfdbSignalReader::Fill() {
  m_chunkFrames = 0;
  m_nextSignal = 0;
  std::size_t frames = m_capacityFrames;
  if (m_header.frames > 0) {
    // Cannot go below zero, as no more than the remaining frames are ever requested. With 10000
    // frames and room for 4096, the fills take 4096, 4096 and 1808.
    const std::uint64_t left = m_header.frames - m_frames;
    frames = left < frames ? static_cast<std::size_t>(left) : frames;
  }
  while (m_chunkFrames < frames && ReadFrame(m_chunkFrames)) {
    ++m_chunkFrames;
  }
  m_frames += m_chunkFrames;
  for (std::size_t signal = 0; signal < m_header.signals.size(); ++signal) {
    const WfdbSignalLine& line = m_header.signals[signal];
    const std::int32_t missing = MissingCode(line.format);
    const std::size_t count = m_chunkFrames * static_cast<std::size_t>(line.samplesPerFrame);
    const double baseline = static_cast<double>(line.baseline);
    for (std::size_t i = 0; i < count; ++i) {
      const std::int32_t adc = m_raw[signal][i];
      // Sums the raw values modulo 65536, missing ones included: 65530 plus 10 gives 4, and adding
      // -1 lowers the sum by one.
      m_sums[signal] = static_cast<std::uint16_t>(m_sums[signal] + static_cast<std::uint32_t>(adc));
      if (adc == missing) {
        ++m_missing[signal];
        m_values[signal][i] = std::numeric_limits<double>::quiet_NaN();
      } else {
        // With baseline 1024 and gain 200, the raw value 1224 becomes (1224 - 1024) / 200 = 1.
        m_values[signal][i] = (static_cast<double>(adc) - baseline) / line.gain;
      }
    }
  }
  // With a known length the end is recognised by count, without trying to read beyond it. The
  // comparison follows the loop above because it needs this chunk's samples in m_sums.
  if (!m_ended && m_header.frames > 0 && m_frames == m_header.frames) {
    m_ended = true;
    VerifyChecksums();
  }
  return m_chunkFrames > 0;
}

// One whole frame into the buffers at `frame`; false at the end of the data, which is then
// judged (the end of a record without a sample count, or a cut).
bool WfdbSignalReader::ReadFrame(std::size_t frame) {
  bool started = false;
  // Files are read in step, one frame's worth from each, so the signals stay aligned in time
  // whichever file they come from.
  for (Group& group : m_groups) {
    for (const std::size_t signal : group.signals) {
      const auto perFrame = static_cast<std::size_t>(m_header.signals[signal].samplesPerFrame);
      for (std::size_t k = 0; k < perFrame; ++k) {
        std::int32_t value = 0;
        const SampleResult result = ReadSample(group, value);
        if (result != SampleResult::kSample) {
          // An end is clean only if it falls before the frame's first sample and the header gave
          // no count. With a count, Fill stops by itself, so running out of data here means that
          // samples are absent.
          EndOfData(&group, started || result == SampleResult::kCut || m_header.frames > 0);
          return false;
        }
        started = true;
        // Samples of one signal lie next to each other: with 2 per frame, sample 1 of frame 3 goes
        // to index 3 * 2 + 1 = 7. An unfinished frame is not counted in m_chunkFrames, so its
        // values go unused.
        m_raw[signal][frame * perFrame + k] = value;
      }
    }
  }
  return true;
}

// Decodes the next sample of the group's file. kEnd means that no byte was left, kCut that the
// file stopped inside a sample.
WfdbSignalReader::SampleResult WfdbSignalReader::ReadSample(Group& group, std::int32_t& value) {
  ChunkedBytes& bytes = *group.bytes;
  std::uint8_t b[4] = {0, 0, 0, 0};
  // Returns how many bytes were obtained, which is what tells a clean end (0) from a cut.
  const auto take = [&bytes, &b](int count) {
    for (int i = 0; i < count; ++i) {
      if (!bytes.Next(b[i])) {
        return i;
      }
    }
    return count;
  };
  switch (group.format) {
    case 212: {
      // The pending sample goes to whichever signal or frame asks next, so the flag has to survive
      // between calls and chunks. It lives in the group because each file has its own position.
      if (group.halfGroup) {
        group.halfGroup = false;
        value = group.pending;
        return SampleResult::kSample;
      }
      const int got = take(3);
      if (got < 2) {
        return got == 0 ? SampleResult::kEnd : SampleResult::kCut;
      }
      // The middle byte holds the high bits of both samples, the first in its low half. Bytes 01
      // F2 FE give 0x201 = 513, then 0xFFE = -2.
      value = SignExtend(b[0] | ((b[1] & 0x0Fu) << 8), 12);
      // Without the third byte the file ends with half a group: one sample.
      if (got == 3) {
        group.pending = SignExtend(b[2] | ((b[1] & 0xF0u) << 4), 12);
        group.halfGroup = true;
      }
      return SampleResult::kSample;
    }
    case 80: {
      if (take(1) == 0) {
        return SampleResult::kEnd;
      }
      // Stored with an offset of 128: byte 0 is -128, byte 128 is 0 and byte 255 is 127.
      value = static_cast<std::int32_t>(b[0]) - 128;
      return SampleResult::kSample;
    }
    default:
      break;
  }
  const int size = group.format == 24 ? 3 : group.format == 32 ? 4 : 2;
  const int got = take(size);
  if (got < size) {
    return got == 0 ? SampleResult::kEnd : SampleResult::kCut;
  }
  switch (group.format) {
    case 61:
      // High byte first, unlike the other multi-byte formats here: FF FE is -2.
      value = SignExtend((static_cast<std::uint32_t>(b[0]) << 8) | b[1], 16);
      break;
    case 160:
      value = static_cast<std::int32_t>(b[0] | (b[1] << 8)) - 32768;
      // Offset binary, low byte first: bytes 00 80 make 32768, which becomes 0. No sign extension
      // is wanted.
      break;
    case 24:
      value = SignExtend(b[0] | (b[1] << 8) | (static_cast<std::uint32_t>(b[2]) << 16), 24);
      break;
    case 32:
      // All 32 bits are in use, so the conversion to a signed type supplies the sign and
      // SignExtend is not needed.
      value =
          static_cast<std::int32_t>(b[0] | (b[1] << 8) | (static_cast<std::uint32_t>(b[2]) << 16) |
                                    (static_cast<std::uint32_t>(b[3]) << 24));
      break;
    default:  // 16
      value = SignExtend(b[0] | (b[1] << 8), 16);
  }
  return SampleResult::kSample;
}

// The data ended in `group`'s file. Without a sample count, a clean end between frames is the
// end of the record; anything else is a cut, named with the byte where the file ends.
void WfdbSignalReader::EndOfData(const Group* group, bool cut) {
  // Set for each outcome below, since a cut is reported as non-fatal and would not end the reader.
  // It also keeps Fill from running its own checksum comparison.
  m_ended = true;
  // A failed read also looks like running out of bytes, so the source is asked before the end is
  // judged.
  if (group->source->Failed()) {
    AddProblem(SignalProblemKind::kFile, group->file, 0, group->bytes->Offset(),
               "reading " + ShowName(group->file) + " failed at byte " +
                   std::to_string(group->bytes->Offset()) + ": " + group->source->FailureReason(),
               true);
    return;
  }
  if (!cut) {
    VerifyChecksums();
    return;
  }
  // Called from within Fill's loop, before m_frames takes in the current chunk, so the frames
  // gathered so far are added here.
  const std::uint64_t frames = m_frames + m_chunkFrames;
  std::string message = "record cut short: " + ShowName(group->file) + " ends at byte " +
                        std::to_string(group->bytes->Offset()) + ", after " +
                        std::to_string(frames) + " whole frames";
  message += m_header.frames > 0 ? " of the header's " + std::to_string(m_header.frames)
                                 : std::string(" and part of another");
  AddProblem(SignalProblemKind::kCutShort, group->file, 0, group->bytes->Offset(),
             message + "; the checksums are not verified", false);
}

void WfdbSignalReader::VerifyChecksums() {
  for (std::size_t signal = 0; signal < m_header.signals.size(); ++signal) {
    const WfdbSignalLine& line = m_header.signals[signal];
    if (!line.checksum) {
      continue;
    }
    // A header may write the same 16-bit sum signed or unsigned: -5 and 65531 both become 65531
    // here. The message prints both sums as signed.
    const auto expected = static_cast<std::uint16_t>(*line.checksum);
    if (m_sums[signal] != expected) {
      // Looked up only to tell how far the file was read. OpenFiles gives each file name a single
      // group, so at most one matches.
      const Group* group = nullptr;
      for (const Group& candidate : m_groups) {
        group = candidate.file == line.file ? &candidate : group;
      }
      const std::uint64_t end = group != nullptr ? group->bytes->Offset() : 0;
      AddProblem(SignalProblemKind::kChecksum, line.file, line.line, end,
                 "signal " + std::to_string(signal) + " (" + QuoteInput(line.description) +
                     ") of " + ShowName(line.file) + ": its samples sum to " +
                     std::to_string(static_cast<std::int16_t>(m_sums[signal])) +
                     ", the header (line " + std::to_string(line.line) + ") says " +
                     std::to_string(static_cast<std::int16_t>(expected)) +
                     " (16-bit sums, file read to byte " + std::to_string(end) + ")",
                 false);
    }
  }
}

}  // namespace kep::readers
