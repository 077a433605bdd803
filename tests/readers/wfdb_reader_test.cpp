/*
 * Feeds annotation files to WfdbAnnotationReader and checks the beat-to-beat intervals, their
 * places, the time left out between them and the errors. The files are built word by word, loaded
 * from the test data folder or generated while they are read. The Decode helpers drain the reader
 * and collect its results in a Decoded, so a test can compare plain values. Times run in ticks of
 * the file's resolution and turn into milliseconds only on output.
 */
#include "readers/wfdb_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "tests/readers/reader_test_util.h"

namespace {

using kep::readers::AnnotationPlace;
using kep::readers::BeatSelection;
using kep::readers::ByteSource;
using kep::readers::Frequency;
using kep::readers::kAuxCode;
using kep::readers::kChnCode;
using kep::readers::kNoteCode;
using kep::readers::kNumCode;
using kep::readers::kSkipCode;
using kep::readers::kSubCode;
using kep::readers::MemorySource;
using kep::readers::ParseFrequency;
using kep::readers::WfdbAnnotationReader;
using kep::readers::WfdbError;
using kep::readers::WfdbInterval;
using kep_readers_test::Annotations;
using kep_readers_test::TrickleSource;

// Annotation codes used to build files. The first three are in the beat set tested below; 28 and
// 14 are not, so they move the time on without ending an interval.
constexpr int kN = 1;
constexpr int kV = 5;
constexpr int kA = 8;
constexpr int kRhythm = 28;
constexpr int kNoise = 14;

// The text must be one that ParseFrequency accepts, because the optional is dereferenced
// unchecked.
Frequency Hz(const char* text) {
  return *ParseFrequency(text).frequency;
}

// Plain copies of what a reader gave, usable after the reader and its source are gone. The three
// vectors run in parallel, one element for each interval, and a place in at is that of the beat
// that ends the interval.
struct Decoded {
  std::vector<std::int64_t> ms;
  std::vector<AnnotationPlace> at;
  std::vector<std::uint64_t> leftOutMs;  // of each interval
  std::optional<WfdbError> error;
  std::uint64_t beats = 0;
  std::uint64_t leftOut = 0;
  std::string resolution;
};

Decoded Decode(ByteSource& source, const char* hz, BeatSelection selection) {
  WfdbAnnotationReader reader(source, Hz(hz), selection);
  Decoded decoded;
  // Next returns false both at the end of the file and at a fault, so the error has to be asked
  // for afterwards. Intervals handed out before a fault stay in the result. The counts are read
  // only once the loop is done, when they cover the whole file.
  for (WfdbInterval interval; reader.Next(interval);) {
    decoded.ms.push_back(interval.ms);
    decoded.at.push_back(interval.at);
    decoded.leftOutMs.push_back(interval.leftOutMs);
  }
  decoded.error = reader.Error();
  decoded.beats = reader.BeatCount();
  decoded.leftOut = reader.LeftOut();
  decoded.resolution = reader.TimeResolution().text;
  return decoded;
}

// Byte by byte, so that every element of the file straddles a refill of the reader's buffer.
Decoded Decode(const Annotations& file, const char* hz = "1000",
               BeatSelection selection = BeatSelection::kAll) {
  TrickleSource source(file.Bytes());
  return Decode(source, hz, selection);
}

using Intervals = std::vector<std::int64_t>;

TEST(WfdbReader, EachSpecialWordTakesItsEffect) {
  struct Case {
    const char* name;
    Annotations file;
    Intervals ms;
  };
  // Expected intervals are the sums of all steps between two beats. In the SKIP forward row that
  // is 100000 + 5 = 100005 and in the backward one -600 + 100 = -500, so an interval may be
  // negative. In the non-beat row four annotations of 50 ticks each and the final 100 make 300. A
  // step within a word has 10 bits, which makes 1023 the largest. Raw text of odd length needs its
  // pad byte written out, as "(AFIB\0" does with 6 bytes for a count of 5.
  const Case cases[] = {
      {"beats only", Annotations().Beat(kN, 100).Beat(kN, 800).Beat(kN, 1023), {800, 1023}},
      {"NUM, SUB and CHN step no time",
       Annotations()
           .Beat(kN, 100)
           .Word(kNumCode, 5)
           .Word(kSubCode, 1)
           .Word(kChnCode, 1)
           .Beat(kN, 250),
       {250}},
      {"AUX of even length", Annotations().Beat(kN, 100).Aux("(N").Beat(kN, 300), {300}},
      {"AUX of odd length and its pad byte",
       Annotations().Beat(kN, 100).Aux("(AFIB").Beat(kN, 300),
       {300}},
      {"empty AUX", Annotations().Beat(kN, 100).Aux("").Beat(kN, 300), {300}},
      // The byte count is the low 8 bits of the data; the two above it count no bytes.
      {"AUX with the upper two data bits set",
       Annotations().Beat(kN, 100).Word(kAuxCode, 0x300 | 2).Raw("(N").Beat(kN, 300),
       {300}},
      {"odd AUX with the upper two data bits set",
       Annotations()
           .Beat(kN, 100)
           .Word(kAuxCode, 0x100 | 5)
           .Raw(std::string("(AFIB\0", 6))
           .Beat(kN, 300)
           .Beat(kN, 400),
       {300, 400}},
      {"AUX whose text looks like words",
       Annotations().Beat(kN, 100).Aux(std::string("\x00\xec\x01\x04", 4)).Beat(kN, 300),
       {300}},
      {"SKIP forward", Annotations().Beat(kN, 100).Skip(100000).Beat(kN, 5), {100005}},
      {"SKIP backward", Annotations().Beat(kN, 1000).Skip(-600).Beat(kN, 100), {-500}},
      {"SKIP of the most negative 32-bit interval",
       Annotations().Beat(kN, 0).Skip(std::numeric_limits<std::int32_t>::min()).Beat(kN, 0),
       {-2147483648}},
      {"SKIP before the first annotation", Annotations().Skip(5000).Beat(kN, 0).Beat(kN, 10), {10}},
      {"non-beat annotations step the time but end no interval",
       Annotations()
           .Beat(kN, 100)
           .Word(kRhythm, 50)
           .Aux("(N")
           .Word(kNoise, 50)
           .Word(0, 50)  // code 0 with a time step: an annotation, not a beat
           .Word(50, 50)
           .Beat(kN, 100),
       {300}},
      {"end-of-file word ends the annotations",
       Annotations().Beat(kN, 100).Beat(kN, 200).End().Beat(kN, 300),
       {200}},
      {"no end-of-file word", Annotations().Beat(kN, 100).Beat(kN, 200), {200}},
      {"one beat, no interval", Annotations().Beat(kN, 100).End(), {}},
      {"empty file", Annotations(), {}},
  };
  for (const Case& c : cases) {
    // Decoded at 1000 Hz, the default, so ticks and milliseconds are the same number.
    const Decoded decoded = Decode(c.file);
    EXPECT_FALSE(decoded.error) << c.name << ": " << decoded.error->message;
    EXPECT_EQ(decoded.ms, c.ms) << c.name;
  }
}

// The beat codes as the format lists them; every other code marks no beat.
TEST(WfdbReader, EveryCodeOfTheQrsSetIsABeatAndNoOther) {
  const std::set<int> beats = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 25, 30, 34, 35, 38, 41};
  // Codes from 59 up are the format's special words and not annotations, so the loop stops at 58.
  for (int code = 0; code <= 58; ++code) {
    // The tested code stands between two beats, 10 ticks from each. If it is a beat it splits the
    // time into 10 and 10, otherwise a single interval of 20 remains. The nonzero step also keeps
    // code 0 from being the end-of-file word.
    const Decoded decoded = Decode(Annotations().Beat(kN, 10).Word(code, 10).Beat(kN, 10));
    const Intervals expected = beats.count(code) != 0 ? Intervals{10, 10} : Intervals{20};
    EXPECT_EQ(decoded.ms, expected) << "code " << code;
    EXPECT_EQ(kep::readers::IsBeatCode(code), beats.count(code) != 0) << "code " << code;
  }
}

TEST(WfdbReader, CountsTimesIn64Bits) {
  Annotations file;
  file.Beat(kN, 1);
  // Each SKIP is the largest that 32 bits allow, and three of them add up to 6442450941 ticks,
  // beyond even an unsigned 32-bit counter.
  for (int i = 0; i < 3; ++i) {
    file.Skip(std::numeric_limits<std::int32_t>::max());
  }
  file.Beat(kN, 2).Beat(kA, 360);
  const Decoded decoded = Decode(file, "360");
  ASSERT_FALSE(decoded.error) << decoded.error->message;
  const std::int64_t ticks = 3 * std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
  // 6442450943 ticks * 1000 / 360 = 17895697063.9 ms
  EXPECT_EQ(decoded.ms, (Intervals{17895697064, 1000}));
  // The first beat stands at tick 1, so the second is one tick later than the interval is long.
  // The third, 360 ticks on, is annotation 2 because the count starts at 0 and SKIP words are not
  // counted.
  EXPECT_EQ(decoded.at[0].ticks, ticks + 1);
  EXPECT_EQ(decoded.at[1].index, 2u);
  EXPECT_EQ(kep::readers::DescribePlace(decoded.at[1]), "annotation 2 at 17895698.067 s");
}

TEST(WfdbReader, ConvertsToWholeMsHalvesUp) {
  // At 400 Hz a tick is 2.5 ms.
  const Decoded decoded =
      Decode(Annotations().Beat(kN, 0).Beat(kN, 1).Beat(kN, 3).Skip(-5).Beat(kN, 1), "400");
  // The beats stand at ticks 0, 1, 4 and 0. The differences 1, 3 and -4 are 2.5, 7.5 and -10 ms,
  // which round to 3, 8 and -10.
  EXPECT_EQ(decoded.ms, (Intervals{3, 8, -10}));
  // A place is converted from its own tick count and not summed from rounded intervals: 3 + 8
  // would give 11.
  EXPECT_EQ(decoded.at[1].ms, 10);  // tick 4
}

TEST(WfdbReader, HonoursTheFilesOwnTimeResolution) {
  struct Case {
    const char* name;
    Annotations file;
    Intervals ms;
    const char* resolution;
  };
  // Every row is decoded with 360 Hz passed in, and the resolution column tells which value won. A
  // note wins only at time 0 and ahead of the other annotations; then 1000 ticks at a resolution
  // of 1000 make 1000 ms, where 360 Hz would give 2778. Where the note is ignored, 360 ticks make
  // the 1000 ms. The last row has a single beat and so no interval, which leaves the resolution
  // text as its only evidence.
  const Case cases[] = {
      {"resolution note",
       Annotations()
           .Word(kNoteCode, 0)
           .Aux("## time resolution: 1000")
           .Beat(kN, 100)
           .Beat(kN, 1000),
       {1000},
       "1000"},
      {"NUL-terminated, among other notes",
       Annotations()
           .Word(kNoteCode, 0)
           .Aux(std::string("wqrs -r 100\0", 12))
           .Word(kNoteCode, 0)
           .Word(kNumCode, 1)
           .Aux(std::string("## time resolution: 10000\0", 26))
           .Beat(kN, 100)
           .Skip(9000)
           .Beat(kN, 1000),
       {1000},
       "10000"},
      {"resolution note whose AUX word has the upper two data bits set",
       Annotations()
           .Word(kNoteCode, 0)
           .Word(kAuxCode, 0x200 | 24)
           .Raw("## time resolution: 1000")
           .Beat(kN, 100)
           .Beat(kN, 1000),
       {1000},
       "1000"},
      {"other notes change nothing",
       Annotations()
           .Word(kNoteCode, 0)
           .Aux("## generated by a detector")
           .Beat(kN, 100)
           .Beat(kN, 360),
       {1000},
       "360"},
      {"a resolution note after the opening ones is just a note",
       Annotations().Beat(kN, 0).Word(kNoteCode, 0).Aux("## time resolution: 1000").Beat(kN, 360),
       {1000},
       "360"},
      {"a resolution note not at time 0 is just a note",
       Annotations().Word(kNoteCode, 5).Aux("## time resolution: 1000").Beat(kN, 355),
       {},
       "360"},
  };
  for (const Case& c : cases) {
    const Decoded decoded = Decode(c.file, "360");
    EXPECT_FALSE(decoded.error) << c.name << ": " << decoded.error->message;
    EXPECT_EQ(decoded.ms, c.ms) << c.name;
    EXPECT_EQ(decoded.resolution, c.resolution) << c.name;
  }
}

TEST(WfdbReader, NormalSelectionKeepsOnlyIntervalsBetweenTwoNormalBeats) {
  // Nine beats and one rhythm change, with each step different so that an interval can be told by
  // its length. The rhythm change adds its 1 tick to the 50 after it, hence the 51.
  Annotations file;
  file.Beat(kN, 10).Beat(kN, 20).Beat(kV, 30).Beat(kN, 40).Word(kRhythm, 1).Beat(kN, 50);
  file.Beat(kA, 60).Beat(kA, 70).Beat(kN, 80).Beat(kN, 90);
  const Decoded all = Decode(file, "1000", BeatSelection::kAll);
  EXPECT_EQ(all.ms, (Intervals{20, 30, 40, 51, 60, 70, 80, 90}));
  EXPECT_EQ(all.leftOut, 0u);
  EXPECT_EQ(all.leftOutMs, std::vector<std::uint64_t>(all.ms.size(), 0));
  const Decoded normal = Decode(file, "1000", BeatSelection::kNormal);
  EXPECT_EQ(normal.ms, (Intervals{20, 51, 90}));  // the non-beat annotation breaks no pair
  // Left out are 30, 40, 60, 70 and 80, each with a beat other than kN at one end or both. The
  // beat count still covers all nine beats, and the last index is 9 because the rhythm change is
  // counted as an annotation too.
  EXPECT_EQ(normal.leftOut, 5u);
  EXPECT_EQ(normal.beats, 9u);
  EXPECT_EQ(normal.at.back().index, 9u);
  // The time left out goes to the next kept interval and then starts again from zero: 30 + 40
  // before the 51, and 60 + 70 + 80 before the 90.
  EXPECT_EQ(normal.leftOutMs, (std::vector<std::uint64_t>{0, 30 + 40, 60 + 70 + 80}));
}

// Each kept interval carries the time of the intervals left out since the previous kept one, each
// rounded to whole ms as it would be if kept, so that the kept intervals' times are those of the
// same intervals among all beats.
TEST(WfdbReader, KeptIntervalsCarryTheTimeLeftOutBeforeThem) {
  struct Case {
    const char* name;
    Annotations file;
    const char* hz;
    Intervals ms;
    std::vector<std::uint64_t> leftOutMs;
  };
  // The beat after the SKIP lies 700 ticks before the one ahead of it, as -1000 + 300 = -700. Of
  // the two intervals left out, 400 and -700, only the first counts, so the last interval carries
  // 400 and not a negative time.
  Annotations skipBack;
  skipBack.Beat(kN, 0).Beat(kN, 800).Beat(kV, 400).Skip(-1000).Beat(kN, 300).Beat(kN, 800);
  // At 400 Hz each left-out tick is 2.5 ms and rounds to 3 on its own, so two give 6; rounding
  // their sum would give 5. In the last row the 500 ms after the final kept interval show up
  // nowhere, as no later interval can carry them.
  const Case cases[] = {
      {"an ectopic beat between normal ones",
       Annotations().Beat(kN, 10).Beat(kN, 800).Beat(kV, 500).Beat(kN, 1000).Beat(kN, 810),
       "1000",
       {800, 810},
       {0, 1500}},
      {"before the first kept interval",
       Annotations().Beat(kV, 0).Beat(kN, 500).Beat(kN, 800),
       "1000",
       {800},
       {500}},
      {"each left-out interval rounded on its own: 2.5 ms twice is 6 ms",
       Annotations().Beat(kN, 0).Beat(kN, 1).Beat(kV, 1).Beat(kN, 1).Beat(kN, 1),
       "400",
       {3, 3},
       {0, 6}},
      {"a negative one, after a SKIP back, takes none", skipBack, "1000", {800, 800}, {0, 400}},
      {"none after the last kept interval",
       Annotations().Beat(kN, 0).Beat(kN, 800).Beat(kV, 500),
       "1000",
       {800},
       {0}},
  };
  for (const Case& c : cases) {
    const Decoded decoded = Decode(c.file, c.hz, BeatSelection::kNormal);
    EXPECT_FALSE(decoded.error) << c.name;
    EXPECT_EQ(decoded.ms, c.ms) << c.name;
    EXPECT_EQ(decoded.leftOutMs, c.leftOutMs) << c.name;
  }
}

TEST(WfdbReader, ReportsEachTruncationAndOverflowWithItsPlace) {
  struct Case {
    const char* name;
    Annotations file;
    const char* hz;
    Intervals before;  // intervals handed out ahead of the fault
    const char* where;
    const char* message;
  };
  // At 0.000001 Hz a tick is 10^9 ms, so each SKIP adds about 2.1 * 10^18 ms. Four still fit into
  // 64 bits and the fifth does not. The tick count itself stays small; it is the conversion at the
  // next annotation that fails.
  Annotations manySkips;
  manySkips.Beat(kN, 0);
  for (int i = 0; i < 5; ++i) {
    manySkips.Skip(std::numeric_limits<std::int32_t>::max());
  }
  manySkips.Beat(kN, 0);
  // The place is that of the last annotation read in full, and the byte is an offset from the
  // start of the file. A word cut short is reported at its own first byte, a SKIP or AUX at the
  // first byte after its word: a beat and a SKIP word take 4 bytes, so the interval starts at byte
  // 4. For the overflow, 2 bytes of beat and five SKIPs of 6 bytes put the failing word at byte
  // 32.
  const Case cases[] = {
      {"truncated word",
       Annotations().Beat(kN, 100).Beat(kN, 200).Raw("\x05"),
       "1000",
       {200},
       "annotation 1 at 0.300 s",
       "truncated word: the file ends 1 byte into a 2-byte word (byte 4)"},
      {"truncated first word",
       Annotations().Raw("\x05"),
       "1000",
       {},
       "before the first annotation",
       "truncated word: the file ends 1 byte into a 2-byte word (byte 0)"},
      {"SKIP without its interval",
       Annotations().Beat(kN, 100).Word(kSkipCode, 0),
       "1000",
       {},
       "annotation 0 at 0.100 s",
       "truncated SKIP: the file ends 0 bytes into its 4-byte interval (byte 4)"},
      {"SKIP cut after 3 bytes",
       Annotations().Beat(kN, 100).Word(kSkipCode, 0).Raw("\x01\x02\x03"),
       "1000",
       {},
       "annotation 0 at 0.100 s",
       "truncated SKIP: the file ends 3 bytes into its 4-byte interval (byte 4)"},
      {"AUX text cut short",
       Annotations().Beat(kN, 100).Word(kAuxCode, 4).Raw("(N"),
       "1000",
       {},
       "annotation 0 at 0.100 s",
       "truncated AUX: 4 bytes of text announced, 2 there (byte 4)"},
      {"AUX without its pad byte",
       Annotations().Beat(kN, 100).Word(kAuxCode, 3).Raw(std::string("(N\0", 3)),
       "1000",
       {},
       "annotation 0 at 0.100 s",
       "truncated AUX: 3 bytes of text and a pad byte announced, 3 there (byte 4)"},
      {"time beyond 64-bit ms",
       manySkips,
       "0.000001",
       {},
       "annotation 0 at 0.000 s",
       "annotation time beyond the 64-bit range (byte 32)"},
      {"time resolution not a number",
       Annotations().Word(kNoteCode, 0).Aux("## time resolution: fast").Beat(kN, 100),
       "360",
       {},
       "annotation 0 at 0.000 s",
       "time resolution is not a positive number: \"fast\" (byte 4)"},
  };
  for (const Case& c : cases) {
    const Decoded decoded = Decode(c.file, c.hz);
    // A fault does not take back the intervals before it: the first row still yields its 200.
    EXPECT_EQ(decoded.ms, c.before) << c.name;
    ASSERT_TRUE(decoded.error) << c.name;
    EXPECT_EQ(kep::readers::DescribeWhere(*decoded.error), c.where) << c.name;
    EXPECT_EQ(decoded.error->message, c.message) << c.name;
  }
}

TEST(WfdbReader, RecordHundredReferenceAnnotationsGiveItsRrList) {
  const std::string bytes = kep_readers_test::ReadFile(kep_readers_test::DataPath("wfdb/100.atr"));
  MemorySource source(bytes);
  const Decoded decoded = Decode(source, "360", BeatSelection::kAll);
  ASSERT_FALSE(decoded.error) << decoded.error->message;
  // The list holds the same record's intervals in whole ms, so this compares each of them and not
  // just their number.
  EXPECT_EQ(decoded.ms, kep_readers_test::ReadRrList("rr/mitdb_100.txt"));
  EXPECT_EQ(decoded.at.back().index, 2273u);  // 2,274 annotations: 2,273 beats and one rhythm
  EXPECT_EQ(decoded.beats, 2273u);
}

TEST(WfdbReader, RecordHundredDetectorAnnotationsReadPastNotesAndNum) {
  // A detector's file: opening notes with NUL-terminated texts and a NUM word after most beats.
  const std::string bytes = kep_readers_test::ReadFile(kep_readers_test::DataPath("wfdb/100.qrs"));
  MemorySource source(bytes);
  const Decoded decoded = Decode(source, "360", BeatSelection::kAll);
  ASSERT_FALSE(decoded.error) << decoded.error->message;
  // Has to hold before the loop below, which indexes these intervals by the length of the
  // reference list. That list has 2272 entries too, as the test above matches it to 2273 beats.
  ASSERT_EQ(decoded.ms.size(), 2272u);
  const auto reference = kep_readers_test::ReadRrList("rr/mitdb_100.txt");
  // Detector and cardiologists agree on the record's length to within a second.
  std::int64_t total = 0;
  // Single intervals may differ between the two files, as a beat marked a little late lengthens
  // one and shortens the next. In the sums such shifts cancel out, apart from those at the first
  // and last beat.
  std::int64_t referenceTotal = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    total += decoded.ms[i];
    referenceTotal += reference[i];
  }
  EXPECT_NEAR(static_cast<double>(total), static_cast<double>(referenceTotal), 1000.0);
}

// Synthesises a 24-hour record's annotations while they are read: the file never exists whole,
// so the reader can only work if it streams.
class HolterSource final : public ByteSource {
 public:
  // Takes the number of beats to produce. Each becomes one 2-byte word, so the 120000 used below
  // make 240000 bytes.
  explicit HolterSource(std::uint64_t beats) : m_beats(beats) {}
  std::size_t Read(char* into, std::size_t capacity) override {
    m_largestRequest = std::max(m_largestRequest, capacity);
    std::size_t written = 0;
    // Only whole words are written, so a request for fewer than 2 bytes would return 0 and look
    // like the end of the data.
    while (written + 2 <= capacity && m_made < m_beats) {
      // The step varies from 250 to 313 ticks, which stays within the 10 data bits of a word and
      // so needs no SKIP.
      const int step = 250 + static_cast<int>(m_made % 64);  // 694..869 ms at 360 Hz
      const auto word = static_cast<std::uint16_t>((kN << 10) | step);
      // Words are stored with the low byte first.
      into[written++] = static_cast<char>(word & 0xFF);
      into[written++] = static_cast<char>(word >> 8);
      m_ticks += static_cast<std::uint64_t>(step);
      ++m_made;
    }
    return written;
  }
  [[nodiscard]] bool Failed() const override { return false; }
  [[nodiscard]] std::string FailureReason() const override { return {}; }
  [[nodiscard]] std::size_t LargestRequest() const { return m_largestRequest; }
  [[nodiscard]] std::uint64_t Ticks() const { return m_ticks; }

 private:
  std::uint64_t m_beats;
  std::uint64_t m_made = 0;
  std::uint64_t m_ticks = 0;
  std::size_t m_largestRequest = 0;
};

TEST(WfdbReader, StreamsADaysAnnotationsThroughAFixedBuffer) {
  constexpr std::uint64_t kBeats = 120000;
  HolterSource source(kBeats);
  WfdbAnnotationReader reader(source, Hz("360"), BeatSelection::kAll);
  std::uint64_t count = 0;
  for (WfdbInterval interval; reader.Next(interval);) {
    ++count;
  }
  ASSERT_FALSE(reader.Error());
  // The first beat only starts the time, so n beats give n - 1 intervals.
  EXPECT_EQ(count, kBeats - 1);
  // The reader must never ask for more than one chunk, however long the record; a reader that
  // loaded the file whole would ask for more or grow its requests.
  EXPECT_LE(source.LargestRequest(), kep::readers::ChunkedBytes::kChunkBytes);
  // Guards the test's own premise: 120000 beats of 281.5 ticks on average make 33780000 ticks, or
  // about 26 hours at 360 Hz.
  EXPECT_GT(source.Ticks() / 360, 24u * 3600);
}

// What a scorer of detected beats needs beside the intervals: the first beat's place and the
// rhythm changes with their texts (a flutter episode is left out of scoring), whatever words
// follow a rhythm change before its text.
TEST(WfdbReader, KeepsTheFirstBeatAndTheRhythmChangesWhenAsked) {
  // The annotations fall on ticks 0, 40, 100, 400, 420, 520, 570, 580 and 780, with beats at 100,
  // 400, 520 and 780. A NUM word stands between the second rhythm change and its text, and that
  // text ends in a NUL which must not reach the result. The noise annotation has a text as well,
  // which must not be taken for a rhythm.
  const Annotations file = Annotations()
                               .Word(kNoteCode, 0)
                               .Aux("## time resolution: 360")
                               .Word(kRhythm, 40)
                               .Aux("(N")
                               .Beat(kN, 60)
                               .Beat(kN, 300)
                               .Word(kRhythm, 20)
                               .Word(kNumCode, 3)
                               .Aux(std::string("(VFL\0", 5))
                               .Beat(kV, 100)
                               .Word(kNoise, 50)
                               .Aux("noisy")
                               .Word(kRhythm, 10)
                               .Aux("(N")
                               .Beat(kN, 200)
                               .End();
  for (bool keep : {true, false}) {
    TrickleSource source(file.Bytes());
    WfdbAnnotationReader reader(source, Hz("360"), BeatSelection::kAll);
    // Set before the first call of Next, so that the rhythm change ahead of the first beat is
    // caught as well.
    reader.KeepRhythms(keep);
    std::vector<std::int64_t> ms;
    for (WfdbInterval interval; reader.Next(interval);) {
      ms.push_back(interval.ms);
    }
    ASSERT_FALSE(reader.Error().has_value());
    ASSERT_TRUE(reader.FirstBeat().has_value());
    EXPECT_EQ(reader.FirstBeat()->ticks, 100);
    EXPECT_EQ(reader.FirstBeat()->index, 2u);  // after the note and the rhythm change
    // The 300, 120 and 260 ticks between beats come out the same whether rhythms are kept or not.
    EXPECT_EQ(ms, (Intervals{833, 333, 722}));
    // With keeping off the list stays empty, while the first beat, checked above, is there either
    // way.
    if (!keep) {
      EXPECT_TRUE(reader.Rhythms().empty());
      continue;
    }
    const std::vector<kep::readers::RhythmChange>& rhythms = reader.Rhythms();
    ASSERT_EQ(rhythms.size(), 3u);
    EXPECT_EQ(rhythms[0].ticks, 40);
    EXPECT_EQ(rhythms[0].rhythm, "(N");
    EXPECT_EQ(rhythms[1].ticks, 420);
    EXPECT_EQ(rhythms[1].rhythm, "(VFL");
    EXPECT_EQ(rhythms[2].ticks, 580);
    EXPECT_EQ(rhythms[2].rhythm, "(N");
  }
}

}  // namespace
