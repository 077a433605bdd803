#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "readers/signal.h"

namespace {

using kep::readers::DefaultLead;
using kep::readers::FindLead;
using kep::readers::FolderOf;
using kep::readers::IsEcgLabel;
using kep::readers::SignalInfo;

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
  const std::vector<SignalInfo> signals = Signals({"MLII", "V5", "mlii", "3"});
  struct Case {
    const char* choice;
    std::optional<std::size_t> lead;
  };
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
  EXPECT_TRUE(IsEcgLabel(" MLII "));
  EXPECT_FALSE(IsEcgLabel("Resp"));
}

TEST(SignalFiles, FolderOfAPath) {
  EXPECT_EQ(FolderOf("data/mitdb/100.hea"), "data/mitdb");
  EXPECT_EQ(FolderOf("100.hea"), "");
  EXPECT_EQ(FolderOf("/100.hea"), "/");
}

}  // namespace
