/*
 * Checks the FIT reader against a second, simpler decoder that works on the whole file in memory
 * and shares no code with it. Real recordings and files assembled by a small builder go through
 * both, and the expected values are asserted on the second decoder first, so a failure shows which
 * side is wrong. Outcomes are gathered by reading the input twice, in one block and in small
 * pieces, and comparing the intervals. Damaged files are checked for the kind of error, the byte
 * it names and the number of readings handed out before it.
 */
#include "readers/fit_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "readers/byte_source.h"
#include "readers/format.h"
#include "tests/readers/reader_test_util.h"

namespace {

using kep::readers::FitError;
using kep::readers::FitReadings;
using kep::readers::MemorySource;
using kep::readers::Reading;

// --- an independent decoding, over the whole file in memory -----------------------------------

// CRC-16 bit by bit (reflected polynomial 0xA001, which the protocol's nibble table encodes).
std::uint16_t BitwiseCrc(const std::string& bytes, std::size_t from, std::size_t to) {
  // Starts from 0 and covers the half-open range [from, to), so an empty range gives 0. Both the
  // decoder and the builder below depend on this start value.
  std::uint16_t crc = 0;
  for (std::size_t i = from; i < to; ++i) {
    crc ^= static_cast<std::uint8_t>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit) {
      // The polynomial is reflected, so bits leave at the low end and the feedback is applied
      // after the shift.
      crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
  }
  return crc;
}

// The cast to an unsigned byte stops values from 0x80 up being sign-extended where char is signed.
// at() throws past the end, so a truncated input stops the decoding instead of reading stray
// memory.
unsigned Byte(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes.at(at));
}

// What the second decoder gathers over all chained files: intervals in file order, the number of
// hrv data messages, and whether every file's stored CRC matched.
struct Decoded {
  std::vector<std::uint16_t> intervals;
  std::uint64_t hrvMessages = 0;
  bool crcsMatch = true;
};

// Walks every chained file record by record, as the layout describes it, keeping field 0 of
// message 78.
Decoded DecodeWhole(const std::string& bytes) {
  Decoded decoded;
  std::size_t file = 0;
  while (file < bytes.size()) {
    const std::size_t headerSize = Byte(bytes, file);
    // The size counts the records alone, without the header or the closing CRC, and is
    // little-endian whatever byte order the definitions use.
    const std::size_t dataSize = Byte(bytes, file + 4) | Byte(bytes, file + 5) << 8 |
                                 Byte(bytes, file + 6) << 16 | Byte(bytes, file + 7) << 24;
    // Index of the first byte after the records, which is where the two CRC bytes lie.
    const std::size_t end = file + headerSize + dataSize;
    struct Definition {
      bool big = false;
      unsigned global = 0;
      std::vector<std::pair<unsigned, unsigned>> fields;  // number, size
      std::size_t developer = 0;
    };
    // Declared inside the loop over files, so a chained file starts with no definitions. A local
    // type has four bits, hence 16 slots.
    Definition definitions[16];
    for (std::size_t at = file + headerSize; at < end;) {
      const unsigned header = Byte(bytes, at++);
      // Bit 7 clear and bit 6 set means a definition. A compressed header such as 0xC3 also has
      // bit 6 set, so both bits have to be tested.
      if ((header & 0xC0) == 0x40) {
        Definition& d = definitions[header & 0x0F];
        // A local type can be defined again. Clearing the slot first keeps the old fields and
        // developer size from adding to the new ones.
        d = Definition{};
        // Here `at` is on the reserved byte, with the byte order at +1, the global number at +2
        // and +3 and the field count at +4. The byte order has to be known before the number can
        // be put together.
        d.big = Byte(bytes, at + 1) == 1;
        d.global = d.big ? Byte(bytes, at + 2) << 8 | Byte(bytes, at + 3)
                         : Byte(bytes, at + 3) << 8 | Byte(bytes, at + 2);
        const unsigned count = Byte(bytes, at + 4);
        at += 5;
        for (unsigned i = 0; i < count; ++i, at += 3) {
          d.fields.emplace_back(Byte(bytes, at), Byte(bytes, at + 1));
        }
        if ((header & 0x20) != 0) {
          const unsigned developerCount = Byte(bytes, at++);
          for (unsigned i = 0; i < developerCount; ++i, at += 3) {
            // Only the total is kept, because developer fields follow all the ordinary ones and
            // are skipped in one step.
            d.developer += Byte(bytes, at + 1);
          }
        }
        continue;
      }
      // A compressed header has only bits 5 and 6 for the local type, the low five being a time
      // offset: 0xC3 >> 5 is 6, and 6 & 3 gives type 2. A normal header uses the low four bits.
      const Definition& d = definitions[(header & 0x80) != 0 ? (header >> 5) & 3 : header & 0x0F];
      decoded.hrvMessages += d.global == 78 ? 1 : 0;
      for (const auto& [number, size] : d.fields) {
        // With `i + 1 < size` an odd last byte is left out, and a size of 0 gives no round at all.
        // A 10-byte field gives i = 0, 2, 4, 6, 8, so five values.
        for (unsigned i = 0; d.global == 78 && number == 0 && i + 1 < size; i += 2) {
          const unsigned a = Byte(bytes, at + i);
          const unsigned b = Byte(bytes, at + i + 1);
          const auto ms = static_cast<std::uint16_t>(d.big ? a << 8 | b : b << 8 | a);
          // 0xFFFF fills unused places and is passed over without ending the array: {820, 0xFFFF,
          // 830, 840, 850} gives 820, 830, 840, 850.
          if (ms != 0xFFFF) {
            decoded.intervals.push_back(ms);
          }
        }
        // Done for every field, wanted or not, since the next record is found only by adding up
        // the sizes.
        at += size;
      }
      at += d.developer;
    }
    const unsigned stored = Byte(bytes, end) | Byte(bytes, end + 1) << 8;
    // The CRC covers header and records of this one file, so it starts at `file` and not at 0. One
    // mismatch in a chain leaves the flag false for good.
    decoded.crcsMatch = decoded.crcsMatch && BitwiseCrc(bytes, file, end) == stored;
    file = end + 2;
  }
  return decoded;
}

// --- the reader's outcome ----------------------------------------------------------------------

struct Outcome {
  // intervals and timesMs grow together, one entry for each reading, so one index serves both.
  std::vector<std::uint16_t> intervals;
  std::vector<std::int64_t> timesMs;
  std::optional<kep::readers::ReadError> error;
  std::optional<FitError> fitError;
  bool crcMatched = true;
  std::optional<std::uint32_t> start;
};

// Drains the reader and only then asks for its error, CRC result and start time, so these describe
// the finished read. Intervals handed out before an error stay in the outcome.
Outcome Read(kep::readers::ByteSource& source, bool ignoreCrc) {
  FitReadings readings(source, ignoreCrc);
  Outcome outcome;
  for (Reading reading; readings.Next(reading);) {
    outcome.intervals.push_back(static_cast<std::uint16_t>(*reading.rri));
    outcome.timesMs.push_back(reading.at.timeMs);
    EXPECT_EQ(reading.at.kind, kep::readers::Location::Kind::kAnnotation);
    // The annotation number is the reading's index from 0. The interval has already been pushed,
    // hence size() - 1.
    EXPECT_EQ(reading.at.annotation, outcome.intervals.size() - 1);
  }
  outcome.error = readings.Error();
  outcome.fitError = readings.Decoder().Error();
  outcome.crcMatched = readings.Decoder().CrcMatched();
  outcome.start = readings.Decoder().StartTime();
  return outcome;
}

// Reads the same bytes from two kinds of source. Only the intervals and the presence of an error
// are compared between them; the outcome returned is that of the in-memory read.
Outcome ReadBytes(const std::string& bytes, bool ignoreCrc = false) {
  MemorySource whole(bytes);
  Outcome outcome = Read(whole, ignoreCrc);
  // Byte by byte, every record straddles the buffer's refills: the same outcome.
  kep_readers_test::TrickleSource trickle(bytes);
  const Outcome pieces = Read(trickle, ignoreCrc);
  EXPECT_EQ(pieces.intervals, outcome.intervals);
  EXPECT_EQ(pieces.error.has_value(), outcome.error.has_value());
  return outcome;
}

TEST(FitReader, ReadsTheRealFilesAsAnIndependentDecodingDoes) {
  struct Case {
    const char* file;
    std::size_t hrvMessages;  // from the data folder's README
    std::size_t intervals;
    const char* start;
  };
  const Case cases[] = {
      {"fit/garmin-fenix-5-run.fit", 71, 113, "2017-06-11T14:34:09Z"},
      {"fit/garmin-edge-820-bike.fit", 66, 126, "2017-06-12T16:10:15Z"},
      {"fit/garmin-fenix-5-walk.fit", 49, 62, "2017-06-11T14:32:51Z"},
  };
  for (const Case& c : cases) {
    const std::string bytes = kep_readers_test::ReadFile(kep_readers_test::DataPath(c.file));
    const Decoded expected = DecodeWhole(bytes);
    // The second decoder is held to the known counts before the reader is compared with it. ASSERT
    // stops here, because a wrong reference would make the later comparisons meaningless.
    ASSERT_EQ(expected.intervals.size(), c.intervals) << c.file;  // the decoding itself
    ASSERT_EQ(expected.hrvMessages, c.hrvMessages) << c.file;
    ASSERT_TRUE(expected.crcsMatch) << c.file;

    const Outcome read = ReadBytes(bytes);
    // The streamed text is evaluated only when the expectation fails, which is when an error
    // exists, so the dereference never meets an empty optional.
    EXPECT_FALSE(read.error) << c.file << ": " << read.error->message;
    EXPECT_EQ(read.intervals, expected.intervals) << c.file;
    EXPECT_TRUE(read.crcMatched) << c.file;
    ASSERT_TRUE(read.start) << c.file;
    EXPECT_EQ(kep::readers::FitTimeText(*read.start), c.start) << c.file;
    // Each reading's time is the running sum of the intervals.
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < read.intervals.size(); ++i) {
      sum += read.intervals[i];
      // The first reading's time is its own interval, not 0: intervals of 800 and 810 are placed
      // at 800 and 1610 ms.
      EXPECT_EQ(read.timesMs[i], sum) << c.file << " interval " << i;
    }
    // The name "-" carries no extension, so the format has to be found from the first 512 bytes.
    EXPECT_EQ(kep::readers::RecogniseFormat("-", bytes.substr(0, 512)), kep::readers::Format::kFit)
        << c.file;
  }
}

// --- hand-made files ---------------------------------------------------------------------------

struct FieldSpec {
  unsigned number;
  unsigned size;
};

// Builds the records of one FIT file and wraps them in a header and CRCs.
class FitFile {
 public:
  // Layout: header byte, reserved byte, byte order, global number, field count, then three bytes
  // for each field. Bit 0x20 in the header announces the developer list, so it is set only when
  // sizes are given. The type byte is 0x84 for every field whatever its size, so readers have to
  // go by the declared size.
  FitFile& Define(unsigned local, unsigned global, std::vector<FieldSpec> fields,
                  bool bigEndian = false, std::vector<unsigned> developerSizes = {}) {
    m_records += static_cast<char>(0x40 | (developerSizes.empty() ? 0 : 0x20) | local);
    m_records += '\0';
    m_records += static_cast<char>(bigEndian ? 1 : 0);
    m_records += bigEndian ? Two(global, true) : Two(global, false);
    m_records += static_cast<char>(fields.size());
    for (const FieldSpec& f : fields) {
      // The braces append an initializer list of char, which keeps zero bytes that a C string
      // literal would cut off.
      m_records += {static_cast<char>(f.number), static_cast<char>(f.size), '\x84'};
    }
    if (!developerSizes.empty()) {
      m_records += static_cast<char>(developerSizes.size());
      for (std::size_t i = 0; i < developerSizes.size(); ++i) {
        m_records += {static_cast<char>(i), static_cast<char>(developerSizes[i]), '\0'};
      }
    }
    return *this;
  }
  // A data record with a normal header, its fields' bytes as given.
  FitFile& Data(unsigned local, const std::string& fields) {
    // The length of `fields` is not checked against the definition, so the caller must supply
    // exactly the bytes the definition declares, developer bytes included.
    m_records += static_cast<char>(local);
    m_records += fields;
    return *this;
  }
  // A data record with a compressed time stamp header.
  FitFile& Compressed(unsigned local, unsigned timeOffset, const std::string& fields) {
    // `local` has to be 0 to 3, since it has two bits between the top flag and the offset: type 2
    // with offset 3 gives 0x80 | 0x40 | 3 = 0xC3.
    m_records += static_cast<char>(0x80 | local << 5 | (timeOffset & 0x1F));
    m_records += fields;
    return *this;
  }
  FitFile& Raw(const std::string& bytes) {
    m_records += bytes;
    return *this;
  }
  // The file: a 14-byte header with its CRC (or 12 bytes), the records, the file's CRC.
  [[nodiscard]] std::string Bytes(bool longHeader = true, long sizeChange = 0) const {
    std::string file;
    file += static_cast<char>(longHeader ? 14 : 12);
    file += '\x20';
    file += Two(2100, false);
    // sizeChange alters only the size the header declares, not the records themselves. With 32
    // bytes of records and -3 the header says 29, while both CRCs are computed over that header
    // and so still match.
    const auto size = static_cast<std::uint32_t>(static_cast<long>(m_records.size()) + sizeChange);
    file += Two(size & 0xFFFF, false) + Two(size >> 16, false);
    file += ".FIT";
    if (longHeader) {
      // Computed over the first 12 bytes, before the records are added. The file's CRC then covers
      // these two bytes as well.
      file += Two(BitwiseCrc(file, 0, 12), false);
    }
    file += m_records;
    return file + Two(BitwiseCrc(file, 0, file.size()), false);
  }

  // Builds the string from a braced list, so a zero half is kept: 0x0102 gives 01 02 in big-endian
  // order and 02 01 in little-endian.
  static std::string Two(unsigned value, bool bigEndian) {
    const char low = static_cast<char>(value & 0xFF);
    const char high = static_cast<char>(value >> 8 & 0xFF);
    return bigEndian ? std::string{high, low} : std::string{low, high};
  }
  // Little-endian only, so it suits time stamps in messages defined without the bigEndian flag.
  static std::string Four(std::uint32_t value) {
    return Two(value & 0xFFFF, false) + Two(value >> 16, false);
  }
  // An hrv message's array of intervals, little-endian.
  static std::string Intervals(std::vector<unsigned> ms, bool bigEndian = false) {
    // bigEndian has to match the flag given to Define for the same local type, or the values come
    // out with their bytes swapped.
    std::string bytes;
    for (const unsigned value : ms) {
      bytes += Two(value, bigEndian);
    }
    return bytes;
  }

 private:
  // Record bytes alone. The header and CRCs are made afresh by each call of Bytes.
  std::string m_records;
};

constexpr unsigned kHrv = 78;
constexpr unsigned kEvent = 21;
constexpr unsigned kRecord = 20;
constexpr std::uint32_t kStart = 1000000000;  // FIT seconds: 2021-09-08T01:46:40Z, a multiple of 32

// An hrv definition for five intervals at local type 0, a record message at local type 1.
FitFile Activity() {
  // The hrv array is fixed at ten bytes, so cases with fewer than five beats fill it up with
  // 0xFFFF.
  FitFile file;
  file.Define(0, kHrv, {{0, 10}});
  file.Define(1, kRecord, {{253, 4}, {3, 1}});
  return file;
}

TEST(FitReader, ReadsEachStructureOfTheFormat) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::uint16_t> intervals;
    std::optional<std::uint32_t> start;
  };
  // The builder's methods change the object they are called on, so each case that starts from this
  // one works on a copy, FitFile(activity).
  const FitFile activity = Activity();
  // In the big-endian case field 1 comes first, and its 0x0102 must not turn up as an interval. In
  // the developer case 3 + 1 = 4 bytes follow each array; left unskipped, their first byte 0x4E
  // would pass for a definition header. A record message's time stamp sets no start: only an event
  // whose two one-byte fields are both 0 does, and a later compressed header leaves it alone.
  // Strings containing zero bytes are given a length, since a literal would end at the first one.
  const Case cases[] = {
      {"padding ends an array",
       FitFile(activity)
           .Data(0, FitFile::Intervals({800, 810, 0xFFFF, 0xFFFF, 0xFFFF}))
           .Data(1, FitFile::Four(kStart) + "\x48")
           .Data(0, FitFile::Intervals({820, 0xFFFF, 830, 840, 850}))
           .Bytes(),
       {800, 810, 820, 830, 840, 850},
       std::nullopt},
      {"a 12-byte header",
       FitFile(activity).Data(0, FitFile::Intervals({1, 2, 3, 4, 5})).Bytes(false),
       {1, 2, 3, 4, 5},
       std::nullopt},
      {"a big-endian definition",
       FitFile()
           .Define(3, kHrv, {{1, 2}, {0, 4}}, true)
           .Data(3, FitFile::Two(0x0102, true) + FitFile::Intervals({0x0312, 0x0405}, true))
           .Bytes(),
       {0x0312, 0x0405},
       std::nullopt},
      {"developer fields skipped by their sizes",
       FitFile()
           .Define(2, kHrv, {{0, 4}}, false, {3, 1})
           .Data(2, FitFile::Intervals({700, 710}) + std::string("\x4E\x00\x00\x4E", 4))
           .Data(2, FitFile::Intervals({720, 0xFFFF}) + "abcd")
           .Bytes(),
       {700, 710, 720},
       std::nullopt},
      {"compressed time stamps: the timer start's time from the last one",
       FitFile()
           .Define(1, kRecord, {{253, 4}})
           .Define(2, kEvent, {{0, 1}, {1, 1}})
           .Define(3, kHrv, {{0, 2}})
           .Data(1, FitFile::Four(kStart + 30))       // low 5 bits: 30 (kStart is a multiple of 32)
           .Compressed(2, 3, std::string("\0\0", 2))  // 3 < 30: the next 32 s, kStart + 35
           .Compressed(3, 4, FitFile::Intervals({900}))
           .Bytes(),
       {900},
       kStart + 35},
      {"a timer start with its own time stamp, and other events ignored",
       FitFile()
           .Define(0, kEvent, {{253, 4}, {0, 1}, {1, 1}})
           .Define(1, kHrv, {{0, 2}})
           .Data(0, FitFile::Four(kStart - 5) + std::string("\x00\x01", 2))  // timer stop
           .Data(0, FitFile::Four(kStart) + std::string("\x00\x00", 2))
           .Data(1, FitFile::Intervals({1000}))
           .Bytes(),
       {1000},
       kStart},
      {"chained files, each with its definitions",
       FitFile(activity).Data(0, FitFile::Intervals({600, 610, 0xFFFF, 0xFFFF, 0xFFFF})).Bytes() +
           FitFile().Define(0, kHrv, {{0, 2}}).Data(0, FitFile::Intervals({620})).Bytes(),
       {600, 610, 620},
       std::nullopt},
      {"an empty file chained after one with beats",
       FitFile(activity).Data(0, FitFile::Intervals({1, 2, 3, 4, 5})).Bytes() + FitFile().Bytes(),
       {1, 2, 3, 4, 5},
       std::nullopt},
  };
  for (const Case& c : cases) {
    const Decoded expected = DecodeWhole(c.bytes);
    ASSERT_EQ(expected.intervals, c.intervals) << c.name;  // the test's own decoding
    const Outcome read = ReadBytes(c.bytes);
    EXPECT_FALSE(read.error) << c.name << ": " << read.error->message;
    EXPECT_EQ(read.intervals, c.intervals) << c.name;
    EXPECT_EQ(read.start, c.start) << c.name;
  }
}

// Each case reads until Next returns false, then checks the same byte offset in two places: as a
// number in the decoder's error and as "byte N" in the reader's.
TEST(FitReader, PlacesEachProblemAtItsByte) {
  using Kind = FitError::Kind;
  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    std::uint64_t offset;
    std::size_t intervalsBefore;  // handed out before the problem
  };
  const std::string good =
      Activity().Data(0, FitFile::Intervals({800, 810, 820, 830, 840})).Bytes();
  // Offsets in `good`: header 0..13, definitions 14..34 (hrv 14..22, record 23..34), the hrv data
  // record 35..45, the CRC 46..47. A file that ends early fails where it ends.
  std::string badHeaderCrc = good;
  badHeaderCrc[12] = static_cast<char>(badHeaderCrc[12] ^ 1);
  std::string badFileCrc = good;
  // Byte 40 is the low byte of the third interval, so 820 becomes 821. All five intervals are
  // still handed out, because the file's CRC is reached only after the records.
  badFileCrc[40] = static_cast<char>(badFileCrc[40] ^ 1);  // in the data: the CRC no longer fits
  std::string notFit = good;
  // This breaks the header's CRC too, yet the expected error is the signature's, at byte 8 where
  // the signature starts.
  notFit[9] = 'X';
  // A cut at byte 40 leaves 800 and 810 complete, but neither is handed out: a record counts only
  // when whole. With the size lowered by 3 the records end at 43, inside the record that starts at
  // 35, and the error names that start. For an undefined type the offset is the record's header
  // byte: 35 + 11 = 46 after one hrv record, or 48 + 14 = 62 for the first record of a second
  // file.
  const Case cases[] = {
      {"the file ends within a record", good.substr(0, 40), Kind::kCutShort, 40, 0},
      {"the file ends before its CRC", good.substr(0, 46), Kind::kCutShort, 46, 5},
      {"the file ends within its CRC", good.substr(0, 47), Kind::kCutShort, 47, 5},
      {"the file ends within its header", good.substr(0, 7), Kind::kCutShort, 7, 0},
      {"a record runs past the records' size",
       Activity().Data(0, FitFile::Intervals({800, 810, 820, 830, 840})).Bytes(true, -3),
       Kind::kCutShort, 35, 0},
      {"a data record of a local type never defined",
       Activity()
           .Data(0, FitFile::Intervals({800, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}))
           .Data(5, "x")
           .Bytes(),
       Kind::kUndefinedType, 46, 1},
      {"a compressed header of a local type never defined", Activity().Compressed(2, 0, "").Bytes(),
       Kind::kUndefinedType, 35, 0},
      {"a definition of the first file is not the second's",
       good + FitFile().Data(0, FitFile::Intervals({800, 810, 820, 830, 840})).Bytes(),
       Kind::kUndefinedType, 48 + 14, 5},
      {"a header CRC that does not match", badHeaderCrc, Kind::kBadHeaderCrc, 12, 0},
      {"a file CRC that does not match", badFileCrc, Kind::kBadFileCrc, 46, 5},
      {"no hrv message", FitFile().Define(1, kRecord, {{253, 4}}).Data(1, "abcd").Bytes(),
       Kind::kNoBeatToBeat, 0, 0},
      {"not a FIT signature", notFit, Kind::kNotFit, 8, 0},
      {"a header size other than 12 or 14", "\x0D" + good.substr(1), Kind::kNotFit, 0, 0},
      {"bytes after a file that are no FIT file", good + "garbage!", Kind::kNotFit, 48, 5},
  };
  for (const Case& c : cases) {
    MemorySource source(c.bytes);
    FitReadings readings(source, false);
    std::size_t before = 0;
    for (Reading reading; readings.Next(reading);) {
      ++before;
    }
    // ASSERT, because the next line dereferences the error.
    ASSERT_TRUE(readings.Decoder().Error()) << c.name;
    const FitError& error = *readings.Decoder().Error();
    EXPECT_EQ(error.kind, c.kind) << c.name << ": " << error.message;
    EXPECT_EQ(error.offset, c.offset) << c.name << ": " << error.message;
    EXPECT_EQ(before, c.intervalsBefore) << c.name;
    ASSERT_TRUE(readings.Error()) << c.name;
    EXPECT_EQ(readings.Error()->where, "byte " + std::to_string(c.offset)) << c.name;
    EXPECT_FALSE(readings.Error()->message.empty()) << c.name;
  }
}

TEST(FitReader, SaysWhatToDoWithoutBeatToBeatData) {
  // The file is well formed and its CRCs match; it merely has no hrv message, so the error is
  // about content and its exact wording is part of the check.
  const std::string bytes = FitFile().Define(1, kRecord, {{253, 4}}).Data(1, "abcd").Bytes();
  const Outcome read = ReadBytes(bytes);
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.error->message,
            "this FIT file holds no beat-to-beat data: enable heart rate variability logging on "
            "the device");
}

// A CRC that does not match ends the file with an error unless the caller asks for its data,
// which are then read whole and the mismatch kept for the report.
TEST(FitReader, ReadsAFileWithABadCrcOnlyWhenAsked) {
  const std::string good =
      Activity().Data(0, FitFile::Intervals({800, 810, 820, 830, 840})).Bytes();
  // Only a stored CRC byte is changed, so the intervals remain intact and can be compared in full.
  // Byte 12 also lies under the file's CRC, so that flip upsets both checks, while byte 46 upsets
  // the last one alone.
  for (const std::size_t flipped : {std::size_t{12}, std::size_t{46}}) {  // header CRC, file CRC
    std::string bad = good;
    bad[flipped] = static_cast<char>(bad[flipped] ^ 0x40);
    const Outcome refused = ReadBytes(bad);
    ASSERT_TRUE(refused.error) << flipped;
    EXPECT_EQ(refused.error->hint, kep::readers::ReadHint::kIgnoreCrc) << flipped;
    const Outcome asked = ReadBytes(bad, true);
    EXPECT_FALSE(asked.error) << flipped;
    EXPECT_EQ(asked.intervals, (std::vector<std::uint16_t>{800, 810, 820, 830, 840})) << flipped;
    EXPECT_FALSE(asked.crcMatched) << flipped;
  }
  // Ignoring a mismatch does not switch the comparison off: a good file still reports a match.
  EXPECT_TRUE(ReadBytes(good, true).crcMatched);
}

TEST(FitReader, CrcTableAgreesWithTheBitwiseCrc) {
  const std::string bytes =
      kep_readers_test::ReadFile(kep_readers_test::DataPath("fit/garmin-edge-820-bike.fit"));
  // Length 0 must return the start value, and 12 is the stretch a header CRC covers.
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{12}, bytes.size()}) {
    EXPECT_EQ(kep::readers::FitCrc(0, bytes.data(), count), BitwiseCrc(bytes, 0, count)) << count;
  }
  // Running this CRC on over its own value, stored low byte first, always leaves 0.
  EXPECT_EQ(kep::readers::FitCrc(0, bytes.data(), bytes.size()), 0);  // a whole valid file
}

TEST(FitReader, WritesFitTimesAsUtc) {
  struct Case {
    std::uint32_t seconds;
    const char* text;
  };
  // The second row is 3653 days of 86400 s: one day of 1989, ten years of 365 days, and the leap
  // days of 1992 and 1996. In the last row, adding the 631065600 s between 1970 and the FIT epoch
  // exceeds 32 bits, so the sum needs a wider type.
  const Case cases[] = {
      {0, "1989-12-31T00:00:00Z"},  // the epoch
      {315619200, "2000-01-01T00:00:00Z"},
      {320716800, "2000-02-29T00:00:00Z"},   // a leap day of a year divisible by 400
      {3476520001, "2100-03-01T12:00:01Z"},  // 2100 has no leap day
      {0xFFFFFFFE, "2126-02-06T06:28:14Z"},  // beyond a 32-bit time_t
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kep::readers::FitTimeText(c.seconds), c.text) << c.seconds;
  }
}

}  // namespace
