/*
 * Decodes FIT data, as its bytes arrive, into beat-to-beat intervals in milliseconds. Next hands
 * out queued intervals and, when the queue is empty, has ReadRecord take one step: a file header,
 * a definition, a data record or the closing CRC. Definitions are stored by local type and give
 * ReadData the layout of the data records that follow them. Bytes leave the buffer through
 * TakeRaw, which advances the offset and the running CRC together, so limits, checksums and error
 * positions agree. Several files may follow one another in one input. The first error ends the
 * reading, and FitReadings turns intervals and errors into the program's general reading types.
 */
#include "readers/fit_reader.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace kep::readers {
namespace {

constexpr std::uint16_t kCrcTable[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                         0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                         0x5000, 0x9C01, 0x8801, 0x4400};

constexpr std::size_t kShortHeader = 12;
constexpr std::size_t kLongHeader = 14;  // with a CRC of the first 12 bytes
constexpr std::string_view kSignature = ".FIT";
constexpr std::size_t kSignatureAt = 8;
constexpr std::size_t kFileCrcBytes = 2;

// Record header bits.
constexpr std::uint8_t kCompressedTimeBit = 0x80;
constexpr std::uint8_t kDefinitionBit = 0x40;
constexpr std::uint8_t kDeveloperBit = 0x20;
constexpr std::uint8_t kLocalTypeMask = 0x0F;
constexpr int kCompressedTypeShift = 5;
constexpr std::uint8_t kCompressedTypeMask = 0x03;
constexpr std::uint8_t kTimeOffsetMask = 0x1F;

constexpr std::size_t kDefinitionFixedBytes = 5;  // reserved, architecture, global (2), count
// A definition gives each field three bytes. The first two, number and size, are used here; the
// third is taken only to stay in step with the stream.
constexpr std::size_t kFieldBytes = 3;
constexpr std::uint8_t kBigEndian = 1;

// The timer start event, whose time stamp is the activity's start.
constexpr std::uint8_t kEventField = 0;
constexpr std::uint8_t kEventTypeField = 1;
constexpr std::uint8_t kTimerEvent = 0;
constexpr std::uint8_t kStartEventType = 0;
constexpr std::uint8_t kSessionStartField = 2;
// Stands for an unset time, so neither start time is taken from a field holding it.
constexpr std::uint32_t kNoTime = 0xFFFFFFFF;

// The casts to unsigned come first because plain char may be signed, and a byte of 0x80 or more
// would then spread its sign into the high bits. Bytes E8 03 give 0x03E8, or 1000, little-endian
// and 0xE803 big-endian.
std::uint16_t Unsigned16(const char* bytes, bool bigEndian) {
  const auto first = static_cast<std::uint8_t>(bytes[0]);
  const auto second = static_cast<std::uint8_t>(bytes[1]);
  return static_cast<std::uint16_t>(bigEndian ? first << 8 | second : second << 8 | first);
}

// Visits the most significant byte first in either order, so a single shift loop serves both.
std::uint32_t Unsigned32(const char* bytes, bool bigEndian) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[bigEndian ? i : 3 - i]);
    value = value << 8 | byte;
  }
  return value;
}

std::string Hex16(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

std::string At(std::uint64_t offset) {
  return "byte " + std::to_string(offset);
}

}  // namespace

// Goes on from the `crc` passed in, so a run of bytes gives the same result however it is split
// between calls. The low half of each byte goes before the high half. From 0, byte 0x01 gives
// 0xCC01 after its low half and 0xC0C1 after its high half.
std::uint16_t FitCrc(std::uint16_t crc, const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    for (const int nibble : {byte & 0x0F, byte >> 4}) {
      const std::uint16_t rest = kCrcTable[crc & 0x0F];
      crc = static_cast<std::uint16_t>((crc >> 4) & 0x0FFF);
      crc = static_cast<std::uint16_t>(crc ^ rest ^ kCrcTable[nibble]);
    }
  }
  return crc;
}

// The proleptic Gregorian calendar by whole arithmetic, so that no platform's time_t (32 bits on
// some) limits the dates a FIT time reaches.
std::string FitTimeText(std::uint32_t fitSeconds) {
  const std::int64_t seconds = kFitEpochUnixSeconds + fitSeconds;
  const std::int64_t days = seconds / 86400;
  const std::int64_t ofDay = seconds % 86400;
  // Days since 1970-01-01 to a civil date, in 400-year eras starting on 0000-03-01.
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  // Takes out the leap days so that every year counts 365 days; the last term keeps the era's
  // final day in year 399. For 1970-01-01, day 135080 of its era: 135080 - 92 + 3 - 0 = 134991,
  // and 134991 / 365 = 369.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Counted from March, each run of five months has 153 days, and the leap day falls at the year's
  // end. Day 306 gives 1532 / 153 = 10, which is January.
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  // January and February belong to the March-based year that began in the calendar year before,
  // hence the 1: 369 + 4 * 400 + 1 = 1970.
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(ofDay / 3600),
                static_cast<long long>(ofDay / 60 % 60), static_cast<long long>(ofDay % 60));
  return text;
}

FitReader::FitReader(ByteSource& source, bool ignoreCrc)
    : m_source(source), m_ignoreCrc(ignoreCrc) {}

// The timer's start is preferred to the session's. Both are found while records are read, so the
// answer can change until Next has returned false.
std::optional<std::uint32_t> FitReader::StartTime() const {
  return m_timerStart ? m_timerStart : m_sessionStart;
}

// One record may give no interval or several, hence the queue and the loop. False means the end or
// an error, which Error() tells apart, and it stays false on later calls.
bool FitReader::Next(FitInterval& interval) {
  while (m_pending.empty()) {
    if (m_finished || m_error) {
      return false;
    }
    if (!ReadRecord()) {
      if (!m_error) {
        Finish();
      }
    }
  }
  interval = m_pending.front();
  m_pending.pop_front();
  return true;
}

// False at the end of the input (no record to read) or at an error.
bool FitReader::ReadRecord() {
  if (!m_inFile) {
    // Between files, one waiting byte is enough to expect another header; no byte is a proper end.
    if (!Refill()) {
      return false;  // the input ends after a whole file (or is empty)
    }
    m_inFile = ReadHeader();
    return m_inFile;
  }
  // Equality is enough, as Take refuses to go past the end. A file whose record size is 0 comes
  // straight here after its header.
  if (m_offset == m_recordsEnd) {
    m_inFile = false;
    return EndFile();
  }
  const std::uint64_t at = m_offset;
  char header = 0;
  if (!Take(&header, 1, at)) {
    return false;
  }
  const auto bits = static_cast<std::uint8_t>(header);
  // This bit has to be tested first: in a compressed header bits 5 and 6 hold the local type, so
  // bit 6 does not mark a definition there.
  if ((bits & kCompressedTimeBit) != 0) {
    const std::uint8_t type = (bits >> kCompressedTypeShift) & kCompressedTypeMask;
    if (!m_definitions[type].defined) {
      return Undefined(type, at);
    }
    std::optional<std::uint32_t> time;
    if (m_haveTimestamp) {
      // The offset's 5 bits replace the last time stamp's, rolling over once when smaller.
      const std::uint32_t offset = bits & kTimeOffsetMask;
      // With a last time stamp of 59 (32 + 27) and an offset of 2, this gives 34; as 2 is below
      // 27, 32 is added, making 66.
      std::uint32_t next = (m_lastTimestamp & ~std::uint32_t{kTimeOffsetMask}) + offset;
      if (offset < (m_lastTimestamp & kTimeOffsetMask)) {
        next += kTimeOffsetMask + 1;
      }
      time = next;
      m_lastTimestamp = next;
    }
    return ReadData(m_definitions[type], at, time);
  }
  if ((bits & kDefinitionBit) != 0) {
    return ReadDefinition(bits, at);
  }
  const std::uint8_t type = bits & kLocalTypeMask;
  if (!m_definitions[type].defined) {
    return Undefined(type, at);
  }
  return ReadData(m_definitions[type], at, std::nullopt);
}

bool FitReader::ReadHeader() {
  const std::uint64_t at = m_offset;
  // Must be cleared before the first byte is taken, since the file's CRC covers the header too.
  m_crc = 0;
  char header[kLongHeader];
  if (TakeRaw(header, 1) < 1) {
    return false;
  }
  const auto size = static_cast<std::uint8_t>(header[0]);
  if (size != kShortHeader && size != kLongHeader) {
    return Fail(
        FitError::Kind::kNotFit, at,
        "not a FIT file: a header of " + std::to_string(size) + " bytes (12 or 14 expected)");
  }
  if (TakeRaw(header + 1, kShortHeader - 1) < kShortHeader - 1) {
    return Fail(FitError::Kind::kCutShort, m_offset, "cut short: the file ends within its header");
  }
  if (std::string_view(header + kSignatureAt, kSignature.size()) != kSignature) {
    return Fail(FitError::Kind::kNotFit, at + kSignatureAt,
                "not a FIT file: no \".FIT\" at bytes 8..11 of its header");
  }
  // Copied before the stored CRC is taken, because TakeRaw would count those two bytes as well.
  const std::uint16_t computed = m_crc;
  if (size == kLongHeader) {
    if (TakeRaw(header + kShortHeader, 2) < 2) {
      return Fail(FitError::Kind::kCutShort, m_offset,
                  "cut short: the file ends within its header");
    }
    const std::uint16_t stored = Unsigned16(header + kShortHeader, false);
    // A stored 0 is accepted as no CRC given. When mismatches are ignored, m_crcMatched still
    // records them.
    if (stored != 0 && stored != computed) {
      m_crcMatched = false;
      if (!m_ignoreCrc) {
        return Fail(FitError::Kind::kBadHeaderCrc, at + kShortHeader,
                    "the header's CRC " + Hex16(stored) + " does not match its bytes (" +
                        Hex16(computed) + ")");
      }
    }
  }
  // The offset is past the whole header by now, so the size at bytes 4..7 covers the records
  // alone. A 14-byte header at offset 0 with a size of 100 puts the end at 114, where the file's
  // CRC begins.
  m_recordsEnd = m_offset + Unsigned32(header + 4, false);
  // Definitions and the last time stamp do not carry over to a following file. The interval count
  // and running sum are left as they are and go on across files.
  m_definitions = {};
  m_haveTimestamp = false;
  return true;
}

bool FitReader::ReadDefinition(std::uint8_t header, std::uint64_t at) {
  char fixed[kDefinitionFixedBytes];
  if (!Take(fixed, sizeof fixed, at)) {
    return false;
  }
  // Built aside and stored only when complete; it then replaces any earlier definition of the same
  // local type.
  Definition definition;
  definition.defined = true;
  // Holds for the global number below and for the values of later data records. Any byte other
  // than 1 means little-endian.
  definition.bigEndian = static_cast<std::uint8_t>(fixed[1]) == kBigEndian;
  definition.global = Unsigned16(fixed + 2, definition.bigEndian);
  const auto count = static_cast<std::uint8_t>(fixed[4]);
  for (std::uint8_t i = 0; i < count; ++i) {
    char field[kFieldBytes];
    if (!Take(field, sizeof field, at)) {
      return false;
    }
    definition.fields.push_back(
        {static_cast<std::uint8_t>(field[0]), static_cast<std::uint8_t>(field[1])});
  }
  if ((header & kDeveloperBit) != 0) {
    char developerCount = 0;
    if (!Take(&developerCount, 1, at)) {
      return false;
    }
    for (std::uint8_t i = 0; i < static_cast<std::uint8_t>(developerCount); ++i) {
      char field[kFieldBytes];
      if (!Take(field, sizeof field, at)) {
        return false;
      }
      // Only the total size is kept, which is all ReadData needs to pass over the developer
      // fields.
      definition.developerBytes += static_cast<std::uint8_t>(field[1]);
    }
  }
  m_definitions[header & kLocalTypeMask] = std::move(definition);
  return true;
}

// Takes every field in the definition's order, wanted or not, since the next record starts where
// this one's bytes end. A time stamp field overrides the time from a compressed header.
bool FitReader::ReadData(const Definition& definition, std::uint64_t at,
                         std::optional<std::uint32_t> compressedTime) {
  const bool hrv = definition.global == kFitHrvMessage;
  // Counts messages, not intervals, so a message holding only filler still shows Finish that
  // beat-to-beat data was logged.
  m_hrvMessages += hrv ? 1 : 0;
  std::optional<std::uint32_t> time = compressedTime;
  std::optional<std::uint8_t> event;
  std::optional<std::uint8_t> eventType;
  // Large enough for any field, as a definition gives the size in one byte.
  char value[255];
  for (const Field& field : definition.fields) {
    if (!Take(value, field.size, at)) {
      return false;
    }
    if (hrv && field.number == kFitHrvTimeField) {
      // Reads whole pairs only: a size of 5 gives two values and leaves the odd byte unused.
      for (std::size_t i = 0; i + 1 < field.size; i += 2) {
        const std::uint16_t ms = Unsigned16(value + i, definition.bigEndian);
        if (ms != kFitNoInterval) {
          m_sumMs += ms;
          // The sum already includes this interval, so it marks the interval's end: 800 and then
          // 810 are queued as index 0 at 800 and index 1 at 1610. Filler values advance neither.
          m_pending.push_back({ms, m_intervals++, at, m_sumMs});
        }
      }
    } else if (field.number == kFitTimestampField && field.size == 4) {
      time = Unsigned32(value, definition.bigEndian);
      m_lastTimestamp = *time;
      m_haveTimestamp = true;
    } else if (definition.global == kFitEventMessage && field.size == 1) {
      if (field.number == kEventField) {
        event = static_cast<std::uint8_t>(value[0]);
      } else if (field.number == kEventTypeField) {
        eventType = static_cast<std::uint8_t>(value[0]);
      }
    } else if (definition.global == kFitSessionMessage && field.number == kSessionStartField &&
               field.size == 4 && !m_sessionStart) {
      const std::uint32_t start = Unsigned32(value, definition.bigEndian);
      if (start != kNoTime) {
        m_sessionStart = start;
      }
    }
  }
  // Decided after the loop because the event, its type and the time may come in any order. Only
  // the first timer start is kept.
  if (definition.global == kFitEventMessage && event == kTimerEvent &&
      eventType == kStartEventType && time && *time != kNoTime && !m_timerStart) {
    m_timerStart = time;
  }
  return Skip(definition.developerBytes, at);
}

// The file's CRC after its records.
bool FitReader::EndFile() {
  const std::uint16_t computed = m_crc;
  char stored[kFileCrcBytes];
  // Uses TakeRaw, not Take, because the CRC lies beyond the records' end.
  if (TakeRaw(stored, kFileCrcBytes) < kFileCrcBytes) {
    return Fail(FitError::Kind::kCutShort, m_offset, "cut short: the file ends before its CRC");
  }
  const std::uint16_t crc = Unsigned16(stored, false);
  if (crc != computed) {
    m_crcMatched = false;
    if (!m_ignoreCrc) {
      return Fail(
          FitError::Kind::kBadFileCrc, m_offset - kFileCrcBytes,
          "the file's CRC " + Hex16(crc) + " does not match its bytes (" + Hex16(computed) + ")");
    }
  }
  return true;
}

// Returns false in either case. Input without a single heart rate variability message, empty input
// included, becomes an error here.
bool FitReader::Finish() {
  m_finished = true;
  if (m_hrvMessages == 0) {
    return Fail(FitError::Kind::kNoBeatToBeat, 0,
                "this FIT file holds no beat-to-beat data: enable heart rate variability logging "
                "on the device");
  }
  return false;
}

bool FitReader::Take(char* into, std::size_t count, std::uint64_t recordAt) {
  // Written as a subtraction so that a large count cannot overflow; it relies on the offset not
  // being past the records' end. This failure is placed at the record's start, the next one where
  // the bytes ran out.
  if (count > m_recordsEnd - m_offset) {
    return Fail(FitError::Kind::kCutShort, recordAt,
                "cut short: the record at " + At(recordAt) + " runs past the records' end at " +
                    At(m_recordsEnd));
  }
  if (TakeRaw(into, count) < count) {
    return Fail(FitError::Kind::kCutShort, m_offset,
                "cut short: the file ends before its records' end at " + At(m_recordsEnd));
  }
  return true;
}

// Goes through Take so that skipped bytes still count towards the CRC and the records' end. A
// count of 600 goes in steps of 256, 256 and 88.
bool FitReader::Skip(std::size_t count, std::uint64_t recordAt) {
  char bytes[256];
  while (count > 0) {
    const std::size_t step = std::min(count, sizeof bytes);
    if (!Take(bytes, step, recordAt)) {
      return false;
    }
    count -= step;
  }
  return true;
}

// Joins bytes across buffer refills. Fewer than `count` means the input ended, and those that did
// arrive still move the offset, so an error can name the exact byte.
std::size_t FitReader::TakeRaw(char* into, std::size_t count) {
  std::size_t got = 0;
  while (got < count && (m_begin < m_end || Refill())) {
    const std::size_t step = std::min(count - got, m_end - m_begin);
    std::copy_n(m_buffer.data() + m_begin, step, into + got);
    m_crc = FitCrc(m_crc, into + got, step);
    m_begin += step;
    got += step;
  }
  m_offset += got;
  return got;
}

// True when bytes are waiting in the buffer.
bool FitReader::Refill() {
  if (m_begin < m_end) {
    return true;
  }
  if (m_inputEnded) {
    return false;
  }
  m_begin = 0;
  m_end = m_source.Read(m_buffer.data(), m_buffer.size());
  // An empty read is remembered, so the source is not asked again.
  m_inputEnded = m_end == 0;
  return m_end > 0;
}

// Without a definition the record's length is unknown, so reading cannot step over it and has to
// stop.
bool FitReader::Undefined(std::uint8_t localType, std::uint64_t at) {
  return Fail(FitError::Kind::kUndefinedType, at,
              "a data record of local type " + std::to_string(localType) +
                  ", which no definition before it gave");
}

// Returns false so that callers can return it directly. Intervals already queued from the failing
// record are dropped, not handed out.
bool FitReader::Fail(FitError::Kind kind, std::uint64_t offset, std::string message) {
  FitError error;
  error.kind = kind;
  error.offset = offset;
  error.message = std::move(message);
  m_error = std::move(error);
  m_pending.clear();
  return false;
}

bool FitReadings::Next(Reading& reading) {
  FitInterval interval;
  if (!m_decoder.Next(interval)) {
    // Asked first, because a failed read looks like the end of the input to the decoder, which may
    // then report the file as cut short.
    if (m_source.Failed()) {
      m_error = ReadError::AtLine(0, "cannot read: " + m_source.FailureReason());
    } else if (const std::optional<FitError>& error = m_decoder.Error()) {
      ReadError read;
      read.message = error->message;
      read.where = At(error->offset);
      const bool crc = error->kind == FitError::Kind::kBadFileCrc ||
                       error->kind == FitError::Kind::kBadHeaderCrc;
      // Only CRC mismatches can be passed over with the ignore setting, so only they carry the
      // hint.
      read.hint = crc ? ReadHint::kIgnoreCrc : ReadHint::kNone;
      m_error = std::move(read);
    }
    return false;
  }
  reading.at.kind = Location::Kind::kAnnotation;
  reading.at.annotation = interval.index;
  reading.at.timeMs = static_cast<std::int64_t>(interval.sumMs);
  SetMilliseconds(reading, std::to_string(interval.ms));
  return true;
}

}  // namespace kep::readers
