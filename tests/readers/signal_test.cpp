/*
 * Checks what the signal readers share: choosing an ECG lead from the signal labels, taking the
 * folder from a path, and reporting a file that cannot be opened. The lead tests work on signals
 * made up from labels alone. The last test runs the EDF, WFDB and ECG text readers through the
 * common SignalSource interface, so one set of checks holds for all three.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "readers/ecg_text.h"
#include "readers/edf_reader.h"
#include "readers/signal.h"
#include "readers/wfdb_signal.h"
#include "tests/readers/reader_test_util.h"

namespace {

using kep::readers::DefaultLead;
using kep::readers::FindLead;
using kep::readers::FolderOf;
using kep::readers::IsEcgLabel;
using kep::readers::SignalChunk;
using kep::readers::SignalInfo;
using kep::readers::SignalProblem;
using kep::readers::SignalProblemKind;
using kep::readers::SignalSource;

std::vector<SignalInfo> Signals(const std::vector<std::string>& labels) {
  std::vector<SignalInfo> signals;
  for (const std::string& label : labels) {
    SignalInfo info;
    info.label = label;
    info.rateHz = 1;
    signals.push_back(info);
  }
  return signals;
}

TEST(SignalLeads, TakesMliiThenTheFirstEcgLabelledSignal) {
  struct Case {
    std::vector<std::string> labels;
    std::optional<std::size_t> lead;
  };
  // Leads are given as indexes from 0. A label counts whatever its case and also with a suffix, as
  // in "V4R", but a leading V is not enough: "Vagus" and "V7" name no lead.
  const Case cases[] = {
      {{"V5", "MLII"}, 1},  // MLII wins wherever it stands
      {{"ECG1", "ECG2"}, 0},
      {{"Resp", "ABP", "ECG lead II"}, 2},
      {{"Fp1", "EDF Annotations"}, std::nullopt},  // no ECG lead
      {{"i", "ii", "v1"}, 0},
      {{"PLETH", "V4R"}, 1},
      {{"Vagus", "V7"}, std::nullopt},  // V followed by no lead digit 1..6
      {{"EKG", "Resp"}, 0},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultLead(Signals(c.labels)), c.lead) << ::testing::PrintToString(c.labels);
  }
}

TEST(SignalLeads, FindsALeadByLabelOrIndex) {
  // The labels "MLII" and "mlii" differ only in case, so that a search that ignored case from the
  // start would return 0 for "mlii" instead of 2.
  const std::vector<SignalInfo> signals = Signals({"MLII", "V5", "mlii", "3"});
  struct Case {
    const char* choice;
    std::optional<std::size_t> lead;
  };
  // The choice is tried as an exact label, then as a label in any case, then as an index. With
  // four signals the last index is 3, so "4" finds nothing, and "-1" is not made of digits alone.
  const Case cases[] = {
      {"MLII", 0},
      {"mlii", 2},          // exact label first
      {"v5", 1},            // then ignoring case
      {"3", 3},             // a label made of digits is a label
      {"1", 1},             // digits alone: an index from 0
      {"4", std::nullopt},  // beyond the last signal
      {"-1", std::nullopt},
      {"V6", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindLead(signals, c.choice), c.lead) << c.choice;
  }
  // Blanks around the label do not count.
  EXPECT_TRUE(IsEcgLabel(" MLII "));
  EXPECT_FALSE(IsEcgLabel("Resp"));
}

TEST(SignalFiles, FolderOfAPath) {
  // A bare file name has an empty folder, while a file in the root keeps its slash; dropping it
  // would turn an absolute path into a relative one.
  EXPECT_EQ(FolderOf("data/mitdb/100.hea"), "data/mitdb");
  EXPECT_EQ(FolderOf("100.hea"), "");
  EXPECT_EQ(FolderOf("/100.hea"), "/");
}

// A file that cannot be opened stops every reader before its first sample with one problem: of
// the file, fatal, naming it.
TEST(SignalFiles, AFileThatCannotBeOpenedStopsTheReaderAtOnce) {
  struct Case {
    const char* reader;
    std::function<std::unique_ptr<SignalSource>(const std::string&)> open;
  };
  const Case cases[] = {
      {"EDF", [](const std::string& path) { return kep::readers::EdfReader::Open(path); }},
      {"WFDB", [](const std::string& path) { return kep::readers::WfdbSignalReader::Open(path); }},
      {"ECG text", [](const std::string& path) { return kep::readers::EcgTextReader::Open(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    // The test needs this name to stay absent from the test data folder.
    const auto reader = c.open(kep_readers_test::DataPath("none.file"));
    SignalChunk chunk;
    EXPECT_FALSE(reader->Next(chunk));
    EXPECT_TRUE(reader->Record().signals.empty());
    // An assertion and not an expectation, because the next line reads the first element.
    ASSERT_EQ(reader->Problems().size(), 1u);
    const SignalProblem& problem = reader->Problems()[0];
    EXPECT_EQ(problem.kind, SignalProblemKind::kFile);
    EXPECT_TRUE(problem.fatal);
    EXPECT_NE(problem.message.find("none.file"), std::string::npos) << problem.message;
  }
}

}  // namespace
