/*
 * Checks how the header's path is formed from an annotation file's path and where the sampling
 * frequency is taken from. A frequency given by the caller wins; without one, the result says why
 * none was found.
 */
#include "analysis/wfdb_input.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(WfdbInput, FindsTheRecordHeaderBesideTheAnnotationFile) {
  struct Case {
    const char* annotations;
    const char* header;
  };
  const Case cases[] = {
      {"100.atr", "100.hea"},
      {"data/mitdb/100.qrs", "data/mitdb/100.hea"},
      {"../rec.wqrs", "../rec.hea"},
      {"run.2/rec", "run.2/rec.hea"},  // a dot in a folder name is no extension
      {"rec", "rec.hea"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kep::analysis::HeaderPathFor(c.annotations), c.header) << c.annotations;
  }
}

TEST(WfdbInput, FsOverridesTheHeaderAndStandardInputNeedsIt) {
  using Kind = kep::analysis::MissingFrequency::Kind;
  const auto fs = kep::readers::ParseFrequency("250").frequency;
  // No such file exists, so the frequency can only have come from the argument.
  const kep::analysis::WfdbFrequency given =
      kep::analysis::FindWfdbFrequency("/no/such/rec.atr", fs);
  ASSERT_TRUE(given.frequency);
  EXPECT_EQ(given.frequency->text, "250");
  EXPECT_TRUE(given.given);
  EXPECT_FALSE(given.missing);

  // Standard input has no path to derive a header from.
  const kep::analysis::WfdbFrequency stdinWithout = kep::analysis::FindWfdbFrequency("-", {});
  EXPECT_FALSE(stdinWithout.frequency);
  ASSERT_TRUE(stdinWithout.missing);
  EXPECT_EQ(stdinWithout.missing->kind, Kind::kStandardInput);

  const kep::analysis::WfdbFrequency noHeader =
      kep::analysis::FindWfdbFrequency("/no/such/rec.atr", {});
  ASSERT_TRUE(noHeader.missing);
  EXPECT_EQ(noHeader.missing->kind, Kind::kNoHeader);
  EXPECT_EQ(noHeader.missing->headerPath, "/no/such/rec.hea");
  // The system's error number is kept, so a missing header can be told from an unreadable one.
  EXPECT_EQ(noHeader.missing->errorNumber, ENOENT);
}

}  // namespace
