/*
 * Reads the sampling frequency and signal file names from a WFDB header, and turns the words of an
 * annotation file into intervals between beats. WfdbReadings asks WfdbAnnotationReader::Next for
 * an interval; that loop reads a word at a time, moves the running time m_time in ReadSkip and
 * Annotate, and passes beats to TakeBeat, which pairs each with the beat before. Annotate also
 * sets the state by which ReadAux decides what to do with a text that follows, so words must be
 * handled strictly in file order. A fault goes through Fail, which ends decoding for good.
 */
#include "readers/wfdb_reader.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/decimal.h"
#include "readers/message_text.h"
#include "readers/text.h"

namespace kep::readers {
namespace {

constexpr std::string_view kResolutionNote = "## time resolution:";
constexpr std::uint64_t kDefaultFrequencyHz = 250;
constexpr std::string_view kNoSignalFile = "~";

// Bit c is set for each beat code c: N L R a V F J A S E j / Q, B, ?, e, n, f, r.
constexpr std::uint64_t kBeatCodes = 0x3FFEull | (1ull << 25) | (1ull << 30) | (1ull << 34) |
                                     (1ull << 35) | (1ull << 38) | (1ull << 41);

WfdbHeader HeaderError(std::size_t line, std::string message) {
  WfdbHeader header;
  header.line = line;
  header.error = std::move(message);
  return header;
}

// What the text of a frequency is wrong in, for `what` ("sampling frequency", ...).
std::string FrequencyMessage(const ParsedFrequency& parsed, const std::string& what,
                             std::string_view text) {
  if (parsed.problem == FrequencyProblem::kTooPrecise) {
    return what + " " + QuoteInput(text) +
           " is beyond exact conversion (more than 6 decimals or above 2147483648)";
  }
  return what + " is not a positive number: " + QuoteInput(text);
}

}  // namespace

WfdbHeader ReadWfdbHeader(ByteSource& source) {
  LineSplitter lines(source, kLongestLine);
  std::string_view line;
  while (lines.Next(line)) {
    const std::string_view text = Trim(line, " \t\r");
    // Tested before Cut(), so an overlong comment line is passed over here rather than reported.
    if (text.empty() || text.front() == '#') {
      continue;
    }
    if (lines.Cut()) {
      return HeaderError(lines.LineNumber(), LineTooLong(line));
    }
    const std::vector<std::string_view> fields = BlankSeparatedFields(text);
    WfdbHeader header;
    header.line = lines.LineNumber();
    if (fields.size() < 3) {
      header.samplingFrequency = Frequency{kDefaultFrequencyHz, 0, "250"};
      return header;
    }
    // Without a '/', find gives npos and substr keeps the whole field; "360/180" gives "360".
    const std::string_view frequency = fields[2].substr(0, fields[2].find('/'));
    const ParsedFrequency parsed = ParseFrequency(frequency);
    if (!parsed.frequency) {
      return HeaderError(header.line, FrequencyMessage(parsed, "sampling frequency", frequency));
    }
    header.samplingFrequency = parsed.frequency;
    return header;
  }
  return HeaderError(0, "no record line (only comments and blank lines)");
}

std::vector<std::string> ReadWfdbSignalFiles(ByteSource& source) {
  LineSplitter lines(source, kLongestLine);
  std::vector<std::string> files;
  std::size_t signalsLeft = 0;
  bool recordLineRead = false;
  std::string_view line;
  // Once the record line has set signalsLeft, the loop stops after that many signal lines, so
  // later lines are not taken for file names.
  while ((!recordLineRead || signalsLeft > 0) && lines.Next(line)) {
    const std::string_view text = Trim(line, " \t\r");
    // Unlike in ReadWfdbHeader, this comes before the comment test: an overlong comment line also
    // gives an empty list.
    if (lines.Cut()) {
      return {};
    }
    if (text.empty() || text.front() == '#') {
      continue;
    }
    const std::vector<std::string_view> fields = BlankSeparatedFields(text);
    if (!recordLineRead) {
      recordLineRead = true;
      const bool segmented = fields[0].find('/') != std::string_view::npos;
      const std::optional<int> count = fields.size() > 1 ? ParseInt(fields[1]) : std::nullopt;
      // A count of 0 ends the loop, which is how segmented records and missing, unreadable or
      // negative counts come to name no files.
      signalsLeft = segmented || !count || *count < 0 ? 0 : static_cast<std::size_t>(*count);
      continue;
    }
    // Counted for each signal line, even one that repeats a file or names none: two signals stored
    // in 100.dat use up two lines but add one name.
    --signalsLeft;
    const std::string file(fields[0]);
    if (file != kNoSignalFile && std::find(files.begin(), files.end(), file) == files.end()) {
      files.push_back(file);
    }
  }
  return files;
}

bool IsBeatCode(int code) {
  // The range test must come first, as shifting a 64-bit value by a negative count or by 64 and
  // more is undefined.
  return code >= 0 && code < 64 && ((kBeatCodes >> code) & 1) != 0;
}

std::string DescribePlace(const AnnotationPlace& place) {
  return "annotation " + std::to_string(place.index) + " at " + SecondsText(place.ms) + " s";
}

std::string DescribeWhere(const WfdbError& error) {
  return error.after ? DescribePlace(*error.after) : "before the first annotation";
}

bool BeatIntervalMs(const TicksToMs& toMs, std::int64_t fromTicks, std::int64_t toTicks,
                    std::int64_t& ms) {
  std::int64_t ticks = 0;
  // Converting the two times separately could add their rounding errors: at 3 ticks a second,
  // ticks 1 and 2 round to 333 and 667 ms, 334 apart, while the single tick between them is 333
  // ms.
  return !__builtin_sub_overflow(toTicks, fromTicks, &ticks) && toMs.Convert(ticks, ms);
}

WfdbAnnotationReader::WfdbAnnotationReader(ByteSource& source, const Frequency& samplingFrequency,
                                           BeatSelection selection)
    : m_bytes(source),
      m_resolution(samplingFrequency),
      m_toMs(samplingFrequency),
      m_selection(selection) {}

bool WfdbAnnotationReader::Next(WfdbInterval& interval) {
  while (!m_finished) {
    std::uint16_t word = 0;
    if (!ReadWord(word)) {
      return false;
    }
    // The word 0x0464 splits into code 1 and data 100: a normal beat 100 ticks after the current
    // time.
    const int type = word >> kWordCodeShift;
    const int value = word & kWordDataMask;
    // Both parts must be 0. Code 0 with a nonzero step goes to Annotate, which moves the time and
    // counts it as an annotation.
    if (type == 0 && value == 0) {
      m_finished = true;  // the end-of-file word; anything after it is not annotations
      m_endWordRead = true;
      return false;
    }
    bool read = true;
    switch (type) {
      case kSkipCode:
        read = ReadSkip();
        break;
      case kNumCode:
      case kSubCode:
      case kChnCode:
        break;  // fields of the annotation, no time step
      case kAuxCode:
        read = ReadAux(value & kAuxLengthMask);
        break;
      default:
        read = Annotate(type, value);
        if (read && IsBeatCode(type) && TakeBeat(type, interval)) {
          return true;
        }
        // TakeBeat returns false both for a beat that yields no interval and for an overflow;
        // m_error tells the two apart, so the loop goes on only in the first case.
        read = read && !m_error;
    }
    if (!read) {
      return false;
    }
  }
  return false;
}

// Returns false so that callers can return its result directly. The error keeps m_last as its
// place, and m_finished makes later calls of Next return false without reading on.
bool WfdbAnnotationReader::Fail(std::uint64_t byte, const std::string& message) {
  m_error = WfdbError{m_last, message + " (byte " + std::to_string(byte) + ")"};
  m_finished = true;
  return false;
}

// Words are stored least significant byte first. A file may simply end between words.
bool WfdbAnnotationReader::ReadWord(std::uint16_t& word) {
  const std::uint64_t start = m_bytes.Offset();
  std::uint8_t low = 0;
  std::uint8_t high = 0;
  if (!m_bytes.Next(low)) {
    // An end between words sets no error; m_endWordRead stays false, which lets a caller notice
    // the missing end word.
    m_finished = true;
    return false;
  }
  if (!m_bytes.Next(high)) {
    return Fail(start, "truncated word: the file ends 1 byte into a 2-byte word");
  }
  word = static_cast<std::uint16_t>(low | (high << 8));
  return true;
}

// The interval is a signed 32-bit number in two words, the high word first.
bool WfdbAnnotationReader::ReadSkip() {
  const std::uint64_t start = m_bytes.Offset();
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint8_t byte = 0;
    if (!m_bytes.Next(byte)) {
      return Fail(start, "truncated SKIP: the file ends " + std::to_string(i) +
                             " bytes into its 4-byte interval");
    }
    // The shifts run 16, 24, 0, 8: the high word comes first, but each word has its low byte
    // first. The bytes 01 00 70 11 (hex) give 0x00011170, or 70000 ticks.
    const int shift = (i < 2 ? 16 : 0) + (i % 2 == 0 ? 0 : 8);
    bits |= static_cast<std::uint32_t>(byte) << shift;
  }
  // Values from 0x80000000 up stand for negative steps: 0xFFFFFFFF becomes 4294967295 - 4294967296
  // = -1.
  const std::int64_t step = bits < 0x80000000u ? static_cast<std::int64_t>(bits)
                                               : static_cast<std::int64_t>(bits) - 0x100000000;
  if (__builtin_add_overflow(m_time, step, &m_time)) {
    return Fail(start, "SKIP moves the time beyond the 64-bit range");
  }
  return true;
}

// The text is followed by a pad byte when its length is odd. Only the opening notes' texts are
// kept: they may state the file's time resolution; and rhythm changes' when asked for.
bool WfdbAnnotationReader::ReadAux(int length) {
  const std::uint64_t start = m_bytes.Offset();
  // A text of 5 bytes takes 6 in the file. Leaving the pad byte unread would put every later word
  // out of step by one byte.
  const auto padded = static_cast<std::size_t>(length + length % 2);
  // Cleared as it is read, so a second AUX word after the same annotation does not add another
  // rhythm change.
  const bool rhythm = std::exchange(m_lastIsRhythm, false);
  // m_opening starts out true, so m_last is tested as well: a text before the first annotation
  // belongs to no note.
  const bool keep = (m_opening && m_last.has_value()) || rhythm;
  std::size_t got = 0;
  if (keep) {
    m_aux.clear();
    std::uint8_t byte = 0;
    while (got < padded && m_bytes.Next(byte)) {
      m_aux.push_back(static_cast<char>(byte));
      ++got;
    }
  } else {
    got = m_bytes.Skip(padded);
  }
  if (got < padded) {
    return Fail(start, "truncated AUX: " + std::to_string(length) + " bytes of text" +
                           (length % 2 != 0 ? " and a pad byte" : "") + " announced, " +
                           std::to_string(got) + " there");
  }
  if (keep) {
    // Drops the pad byte, which is not part of the text.
    m_aux.resize(static_cast<std::size_t>(length));
    if (rhythm) {
      // The rhythm's name ends at the first NUL, or at the end of the text when there is none.
      // m_last is set here, since Annotate sets it whenever it sets m_lastIsRhythm.
      m_rhythms.push_back({m_last->ticks, m_aux.substr(0, m_aux.find('\0'))});
      return true;
    }
    return ApplyNote(m_aux);
  }
  return true;
}

// A note opening the file may say `## time resolution: F`: its times count in 1/F s.
bool WfdbAnnotationReader::ApplyNote(const std::string& text) {
  const std::string_view note(text);
  if (note.substr(0, kResolutionNote.size()) != kResolutionNote) {
    return true;
  }
  // The length 5 is given because the set includes a NUL, at which a view made from the plain
  // literal would end.
  const std::string_view value =
      Trim(note.substr(kResolutionNote.size()), std::string_view(" \t\r\n\0", 5));
  const ParsedFrequency parsed = ParseFrequency(value);
  if (!parsed.frequency) {
    // Steps back over the text and its pad byte to where the text began: at offset 30, a text of
    // 23 bytes began at 30 - 23 - 1 = 6.
    return Fail(m_bytes.Offset() - text.size() - text.size() % 2,
                FrequencyMessage(parsed, "time resolution", value));
  }
  // The frequency and its converter must change together. Nothing converted earlier needs redoing:
  // while m_opening holds, every annotation so far is a note at tick 0, and no beat has been seen.
  m_resolution = *parsed.frequency;
  m_toMs = TicksToMs(m_resolution);
  m_ownResolution = true;
  return true;
}

bool WfdbAnnotationReader::Annotate(int code, int step) {
  // Next has already consumed the annotation's word, so the word began 2 bytes back.
  const std::uint64_t start = m_bytes.Offset() - 2;
  AnnotationPlace place;
  place.index = m_last ? m_last->index + 1 : 0;
  if (__builtin_add_overflow(m_time, step, &m_time) || !m_toMs.Convert(m_time, place.ms)) {
    return Fail(start, "annotation time beyond the 64-bit range");
  }
  place.ticks = m_time;
  // Once false it stays false: the first annotation that is not a note, or not at time 0, closes
  // the opening, and a later resolution note has no effect.
  m_opening = m_opening && code == kNoteCode && m_time == 0;
  m_lastIsRhythm = m_keepRhythms && code == kRhythmCode;
  // Set after the checks above, so that a failure there names the annotation before the faulty
  // one.
  m_last = place;
  return true;
}

// Forms the interval from the previous beat; true if the selection keeps it.
bool WfdbAnnotationReader::TakeBeat(int code, WfdbInterval& interval) {
  ++m_beats;
  const std::optional<AnnotationPlace> previous = m_previousBeat;
  const int previousCode = m_previousBeatCode;
  // The beat becomes the start of the next interval even if this one is left out or fails. For
  // codes N V N N at 0, 800, 1600 and 2400 ms, kNormal leaves out two intervals and keeps the
  // third, with ms 800 and leftOutMs 1600.
  m_previousBeat = m_last;
  m_previousBeatCode = code;
  if (!previous) {
    m_firstBeat = m_last;
    return false;
  }
  if (!BeatIntervalMs(m_toMs, previous->ticks, m_last->ticks, interval.ms)) {
    Fail(m_bytes.Offset() - 2, "interval beyond the 64-bit range");
    return false;
  }
  if (m_selection == BeatSelection::kNormal &&
      (previousCode != kNormalBeatCode || code != kNormalBeatCode)) {
    ++m_leftOut;
    AddLeftOutTime(interval.ms);
    return false;
  }
  // Hands the sum over and restarts it at 0, so the same time is not counted for two intervals.
  // Time left out after the last kept interval reaches no interval.
  interval.leftOutMs = std::exchange(m_leftOutMs, 0);
  interval.at = *m_last;
  interval.fromCode = previousCode;
  interval.toCode = code;
  return true;
}

// A left-out interval takes the time a value of its length would take: none when negative (after
// a SKIP back), and the sum saturates rather than wrapping round.
void WfdbAnnotationReader::AddLeftOutTime(std::int64_t ms) {
  m_leftOutMs = SaturatingAdd(m_leftOutMs, ms > 0 ? static_cast<std::uint64_t>(ms) : 0);
}

bool WfdbReadings::Next(Reading& reading) {
  WfdbInterval interval;
  if (!m_decoder.Next(interval)) {
    // Asked first, because the decoder sees a failed read simply as the end of the bytes and may
    // have recorded a truncation for it. When neither branch applies, the input ended normally and
    // m_error stays empty.
    if (m_source.Failed()) {
      m_error = ReadError::AtLine(0, "cannot read: " + m_source.FailureReason());
    } else if (const std::optional<WfdbError>& error = m_decoder.Error()) {
      m_error = ReadError::AtLine(0, error->message);
      m_error->where = DescribeWhere(*error);
    }
    return false;
  }
  reading.at.kind = Location::Kind::kAnnotation;
  reading.at.annotation = interval.at.index;
  reading.at.timeMs = interval.at.ms;
  SetMilliseconds(reading, std::to_string(interval.ms));
  reading.leftOutMs = interval.leftOutMs;
  return true;
}

}  // namespace kep::readers
