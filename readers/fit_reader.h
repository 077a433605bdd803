#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "readers/byte_source.h"
#include "readers/reading.h"

namespace kep::readers {

// FIT time: seconds since 1989-12-31 00:00 UTC, which is this many seconds after the Unix epoch.
constexpr std::int64_t kFitEpochUnixSeconds = 631065600;

// The messages and fields the reader takes from a FIT file; every other is skipped by its
// definition.
constexpr std::uint16_t kFitHrvMessage = 78;      // beat-to-beat intervals
constexpr std::uint8_t kFitHrvTimeField = 0;      // uint16 array, ms; 0xFFFF pads it
constexpr std::uint16_t kFitNoInterval = 0xFFFF;  // a padding element of the array
constexpr std::uint16_t kFitEventMessage = 21;    // its field 0 event, 1 event type
constexpr std::uint16_t kFitSessionMessage = 18;  // its field 2 start time
constexpr std::uint8_t kFitTimestampField = 253;  // any message's time stamp

// The CRC-16 of FIT files (the protocol's nibble table), continued from `crc` over the bytes.
[[nodiscard]] std::uint16_t FitCrc(std::uint16_t crc, const char* bytes, std::size_t count);

// What is wrong with a FIT file, at the byte offset (from the file's start) where it was found.
struct FitError {
  enum class Kind {
    kNotFit,         // the header is not a FIT header (its size, or no ".FIT")
    kCutShort,       // the file ends before its header, records or CRC do, or a record runs
                     // past the records' size
    kUndefinedType,  // a data record whose local type has no definition
    kBadHeaderCrc,   // the 14-byte header's CRC does not match
    kBadFileCrc,     // the file's CRC does not match
    kNoBeatToBeat,   // no hrv message in any of the chained files
  };
  Kind kind = Kind::kNotFit;
  std::uint64_t offset = 0;
  std::string message;  // says what is wrong, for the reading's error
};

struct FitInterval {
  std::uint16_t ms = 0;
  std::uint64_t index = 0;   // from 0, of the intervals of the file
  std::uint64_t offset = 0;  // of the data record that holds it
  std::uint64_t sumMs = 0;   // running sum of the intervals up to this one
};

// Reads the beat-to-beat intervals of a FIT file (or several chained) as it streams in, through a
// fixed buffer. With `ignoreCrc` a CRC that does not match is noted (CrcMatched()) instead of
// ending the file with an error.
class FitReader {
 public:
  FitReader(ByteSource& source, bool ignoreCrc);

  // The next interval; false at the end or at an error (Error()).
  bool Next(FitInterval& interval);
  [[nodiscard]] const std::optional<FitError>& Error() const { return m_error; }

  // After the end: whether every CRC checked matched; the activity's start (the first timer start
  // event's time stamp, else the first session's start time), in FIT time.
  [[nodiscard]] bool CrcMatched() const { return m_crcMatched; }
  [[nodiscard]] std::optional<std::uint32_t> StartTime() const;
  [[nodiscard]] std::uint64_t HrvMessages() const { return m_hrvMessages; }

 private:
  struct Field {
    std::uint8_t number = 0;
    std::uint8_t size = 0;
  };
  struct Definition {
    bool defined = false;
    bool bigEndian = false;
    std::uint16_t global = 0;
    std::vector<Field> fields;
    std::size_t developerBytes = 0;  // developer fields, skipped by their declared sizes
  };

  bool ReadHeader();
  bool ReadRecord();
  bool ReadDefinition(std::uint8_t header, std::uint64_t at);
  bool ReadData(const Definition& definition, std::uint64_t at,
                std::optional<std::uint32_t> compressedTime);
  bool EndFile();
  bool Finish();

  // Bytes of the current file's records, each added to the CRC: false, failing, where the record
  // that starts at `recordAt` runs past the records' end or the input ends first.
  bool Take(char* into, std::size_t count, std::uint64_t recordAt);
  bool Skip(std::size_t count, std::uint64_t recordAt);
  // Bytes of the input, added to the CRC; fewer than `count` only at the end of the input.
  std::size_t TakeRaw(char* into, std::size_t count);
  bool Refill();
  bool Undefined(std::uint8_t localType, std::uint64_t at);
  bool Fail(FitError::Kind kind, std::uint64_t offset, std::string message);

  ByteSource& m_source;
  bool m_ignoreCrc;
  std::array<char, 1 << 14> m_buffer{};
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
  bool m_inputEnded = false;
  std::uint64_t m_offset = 0;  // of the next byte in the input

  bool m_inFile = false;           // a header was read, and the file's CRC not yet
  std::uint64_t m_recordsEnd = 0;  // offset where the current file's records end
  std::uint16_t m_crc = 0;
  std::array<Definition, 16> m_definitions{};
  std::uint32_t m_lastTimestamp = 0;
  bool m_haveTimestamp = false;

  std::deque<FitInterval> m_pending;  // at most one message's intervals
  std::uint64_t m_intervals = 0;
  std::uint64_t m_sumMs = 0;
  std::uint64_t m_hrvMessages = 0;
  std::optional<std::uint32_t> m_timerStart;
  std::optional<std::uint32_t> m_sessionStart;
  bool m_crcMatched = true;
  bool m_finished = false;
  std::optional<FitError> m_error;
};

// The intervals of a FIT file as readings located by their index and their time (the running
// sum from the activity's start); a fault as a ReadError placed at its byte.
class FitReadings final : public ReadingSource {
 public:
  FitReadings(ByteSource& source, bool ignoreCrc)
      : m_source(source), m_decoder(source, ignoreCrc) {}
  bool Next(Reading& reading) override;
  [[nodiscard]] const std::optional<ReadError>& Error() const override { return m_error; }
  [[nodiscard]] const FitReader& Decoder() const { return m_decoder; }

 private:
  ByteSource& m_source;
  FitReader m_decoder;
  std::optional<ReadError> m_error;
};

// A FIT time as UTC in ISO 8601, "2017-06-12T16:10:15Z".
[[nodiscard]] std::string FitTimeText(std::uint32_t fitSeconds);

}  // namespace kep::readers
