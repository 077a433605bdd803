#include "readers/format.h"

#include <gtest/gtest.h>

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
  const Case cases[] = {
      {"rest.txt", "812\n790\n", Format::kText},
      {"rest.csv", "time;rr\n0;812\n", Format::kText},
      {"-", "", Format::kText},
      {"export.txt", "\xEF\xBB\xBFRR\r\n812\r\n", Format::kText},
      {"100.atr", kep_readers_test::Annotations().Beat(1, 300).Beat(1, 290).Bytes(), Format::kWfdb},
      {"-", std::string("\x70\x12\x03\xfc(N\0\0", 8), Format::kWfdb},
      {"anything", std::string("X\0", 2), Format::kWfdb},
      {"ride.hrm", "[Params]\r\nVersion=106\r\n", Format::kHrm},
      {"RIDE.HRM", "", Format::kHrm},                       // the name alone
      {"-", "\r\n[Params]\nInterval=238\n", Format::kHrm},  // the content alone
      {"params.txt", "Params\n812\n", Format::kText},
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
      {"rr/mitdb_100.txt", Format::kText},
  };
  for (const Case& c : cases) {
    const std::string bytes = kep_readers_test::ReadFile(kep_readers_test::DataPath(c.file));
    const std::string probe = bytes.substr(0, kep::readers::kFormatProbeBytes);
    EXPECT_EQ(RecogniseFormat("-", probe), c.format) << c.file;
  }
}

TEST(ReadersProbedSource, HandsOutEveryByteAfterTheProbe) {
  const std::string bytes = "0123456789abcdef";
  for (const std::size_t probe : {0u, 1u, 5u, 16u, 40u}) {
    kep_readers_test::TrickleSource trickle(bytes);
    kep::readers::ProbedSource source(trickle, probe);
    EXPECT_EQ(source.Probe(), bytes.substr(0, probe));
    std::string read;
    char chunk[3];
    for (std::size_t got = 0; (got = source.Read(chunk, sizeof chunk)) > 0;) {
      read.append(chunk, got);
    }
    EXPECT_EQ(read, bytes) << probe;
  }
}

}  // namespace
