/*
 * Checks how an input's format is recognised from its name and first bytes, and how formats are
 * looked up in their table. The recogniser is given short made-up contents and the start of real
 * files, with UTF-16 detection tested separately because such text holds zero bytes as annotation
 * files do. A further test makes sure that looking ahead at a source loses none of its bytes. The
 * last tests tie names, formats and descriptions to the same table entries.
 */
#include "readers/format.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/readers/reader_test_util.h"

namespace {

using kep::readers::Format;
using kep::readers::RecogniseFormat;

TEST(ReadersFormat, RecognisesEachFormatFromNameAndContent) {
  struct Case {
    const char* name;
    std::string bytes;
    Format format;
  };
  // A zero byte makes the content an annotation file, and so does 0x1A anywhere but at the end.
  // Empty content leaves the decision to the name, whose extension matches in either case. The
  // "812\x1A" literal is split because a hex escape would otherwise swallow the digits of 790.
  const Case cases[] = {
      {"rest.txt", "812\n790\n", Format::kTable},
      {"rest.csv", "time;rr\n0;812\n", Format::kTable},
      {"-", "", Format::kTable},
      {"export.txt", "\xEF\xBB\xBFRR\r\n812\r\n", Format::kTable},
      {"100.atr", kep_readers_test::Annotations().Beat(1, 300).Beat(1, 290).Bytes(), Format::kWfdb},
      {"-", std::string("\x70\x12\x03\xfc(N\0\0", 8), Format::kWfdb},
      {"anything", std::string("X\0", 2), Format::kWfdb},
      {"ride.hrm", "[Params]\r\nVersion=106\r\n", Format::kHrm},
      {"RIDE.HRM", "", Format::kHrm},                       // the name alone
      {"-", "\r\n[Params]\nInterval=238\n", Format::kHrm},  // the content alone
      {"params.txt", "Params\n812\n", Format::kTable},
      {"dos.txt", "812\r\n790\r\n\x1A", Format::kTable},  // a DOS end-of-file mark
      {"dos.txt",
       "812\x1A"
       "790\r\n",
       Format::kWfdb},  // not at the end: no text's
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecogniseFormat(c.name, c.bytes), c.format) << c.name << " " << c.bytes;
  }
}

TEST(ReadersFormat, RecognisesTheRealFiles) {
  struct Case {
    const char* file;
    Format format;
  };
  const Case cases[] = {
      {"wfdb/100.atr", Format::kWfdb},
      {"wfdb/100.qrs", Format::kWfdb},
      {"polar_hrm/noisy_rri.hrm", Format::kHrm},
      {"rr/mitdb_100.txt", Format::kTable},
  };
  for (const Case& c : cases) {
    const std::string bytes = kep_readers_test::ReadFile(kep_readers_test::DataPath(c.file));
    // Only the probe's length is passed on, so recognition has to succeed on a file cut off at an
    // arbitrary byte.
    const std::string probe = bytes.substr(0, kep::readers::kFormatProbeBytes);
    EXPECT_EQ(RecogniseFormat("-", probe), c.format) << c.file;
  }
}

// Pairs each char with a zero byte, which is correct for ASCII text: "8" becomes 38 00 in
// little-endian order. No byte order mark is added; the cases put one in front themselves.
std::string Utf16(std::string_view text, bool littleEndian) {
  std::string bytes;
  for (const char c : text) {
    bytes += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return bytes;
}

TEST(ReadersFormat, TellsUtf16TextFromAnnotations) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf16;
  };
  // A mark decides by itself, even with nothing after it. Without one, a single character is only
  // two bytes and is not accepted as UTF-16.
  const Case cases[] = {
      {"little-endian with mark", "\xFF\xFE" + Utf16("RR\r\n812\r\n", true), true},
      {"big-endian with mark", "\xFE\xFF" + Utf16("812\n", false), true},
      {"a mark alone", "\xFF\xFE", true},
      {"little-endian, no mark", Utf16("812\r\n790\r\n", true), true},
      {"big-endian, no mark", Utf16("812\n790\n", false), true},
      {"UTF-8 text", "812\n790\n", false},
      {"one character", Utf16("8", true), false},
      {"annotations", kep_readers_test::Annotations().Beat(1, 300).Beat(1, 290).Bytes(), false},
      {"annotations of beats 1 tick apart",
       kep_readers_test::Annotations().Beat(1, 1).Beat(1, 1).Beat(1, 1).End().Bytes(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kep::readers::LooksLikeUtf16(c.bytes), c.utf16) << c.name;
  }
  for (const char* file : {"wfdb/100.atr", "wfdb/100.qrs"}) {
    const std::string bytes = kep_readers_test::ReadFile(kep_readers_test::DataPath(file));
    EXPECT_FALSE(kep::readers::LooksLikeUtf16(bytes.substr(0, kep::readers::kFormatProbeBytes)))
        << file;
  }
}

TEST(ReadersProbedSource, HandsOutEveryByteAfterTheProbe) {
  const std::string bytes = "0123456789abcdef";
  // The sizes cover no probe, a partial one, exactly the 16 bytes available, and 40, where the
  // probe is simply all there is.
  for (const std::size_t probe : {0u, 1u, 5u, 16u, 40u}) {
    kep_readers_test::TrickleSource trickle(bytes);
    kep::readers::ProbedSource source(trickle, probe);
    EXPECT_EQ(source.Probe(), bytes.substr(0, probe));
    std::string read;
    char chunk[3];
    // Read may return fewer bytes than asked for, so `got` is what gets appended, and only 0 ends
    // the loop. The text read must include the probed bytes, from the first one on.
    for (std::size_t got = 0; (got = source.Read(chunk, sizeof chunk)) > 0;) {
      read.append(chunk, got);
    }
    EXPECT_EQ(read, bytes) << probe;
  }
}

// The table is the one home of a format's names: each name chooses its own entry, and the
// recogniser only ever answers with an entry that a name can force.
TEST(ReadersFormatTable, EachNameChoosesItsEntryAndEachRecognisedFormatHasOne) {
  std::set<std::string> names;
  for (const kep::readers::FormatDescriptor& d : kep::readers::Formats()) {
    // insert reports false for a name already in the set, so two entries sharing a name fail here.
    EXPECT_TRUE(names.insert(std::string(d.name)).second) << d.name;
    ASSERT_NE(kep::readers::FormatNamed(d.name), nullptr) << d.name;
    EXPECT_EQ(kep::readers::FormatNamed(d.name)->format, d.format) << d.name;
    // Compares addresses, so Describe has to return the table's own entry and not an equal copy.
    // Two entries for one format would fail too, as only one of them can be returned.
    EXPECT_EQ(&kep::readers::Describe(d.format), &d) << d.name;
    EXPECT_FALSE(d.kind.empty()) << d.name;
  }
  EXPECT_EQ(kep::readers::FormatNamed("auto"), nullptr);
  // Unlike a file's extension, a format name is case-sensitive.
  EXPECT_EQ(kep::readers::FormatNamed("HRM"), nullptr);  // names are chosen as written
}

TEST(ReadersFormatTable, NamesTheFormatsThatTakeAnOption) {
  struct Case {
    kep::readers::Option option;
    const char* formats;
  };
  // The phrases are compared whole, so a change of wording has to be made here as well.
  const Case cases[] = {
      {kep::readers::Option::kUnit, "lists and tables"},
      {kep::readers::Option::kColumn, "tables"},
      {kep::readers::Option::kFs, "WFDB annotation files"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kep::readers::FormatsTaking(c.option), c.formats) << c.formats;
  }
}

}  // namespace
