/*
 * Writes small WFDB records to a temporary folder, opens them through OpenRecording and checks
 * which lead is chosen, which beats are found and which problem is reported. MakeRecord joins a
 * text header to the samples of SpikeTrain, and Intervals drains an opened recording into plain
 * numbers that can be compared. Because the synthetic spikes are evenly spaced, the expected
 * intervals are known in advance. The last test works on a stored record instead and takes its
 * expected values from the annotation file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/recording.h"
#include "readers/byte_source.h"
#include "readers/frequency.h"
#include "readers/wfdb_reader.h"

namespace kep::analysis {
namespace {

constexpr double kRateHz = 360;
// At 360 Hz, 288 samples last 288 * 1000 / 360 = 800 ms exactly. Another spacing may fall between
// whole milliseconds, and the tests that expect 800 would then depend on rounding.
constexpr int kBeatEverySamples = 288;  // 800 ms
// A detected beat may sit a few ms from where the cardiologists marked it.
constexpr std::int64_t kPlacementToleranceMs = 12;

// The seed and the test's name go into the folder name, so two tests of one run don't share files.
// The folder is created here, and the caller removes it.
std::string TestDir() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("kep_signal_recording_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  return dir.string();
}

void Write(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are on file
  // before a reader opens it. Binary mode keeps sample bytes that equal a newline from being
  // translated.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A clean ECG-like lead: a narrow symmetric spike every 800 ms, as format 16 in uV.
std::string SpikeTrain(std::size_t samples, int signals, std::size_t ecgSignal) {
  std::string bytes;
  for (std::size_t i = 0; i < samples; ++i) {
    // The phase runs from -144 to 143, which puts the first peak at sample 144 and the next at
    // 432. The record therefore starts on a flat stretch, not on a spike.
    const long phase = static_cast<long>(i % kBeatEverySamples) - kBeatEverySamples / 2;
    // A Gaussian with a deviation of 3 samples: 1000 at the peak, about 607 three samples away,
    // and 0 after rounding over most of the period.
    const double spike = std::exp(-0.5 * std::pow(static_cast<double>(phase) / 3.0, 2));
    for (int s = 0; s < signals; ++s) {
      // The other signals stay at zero, so beats can only come from the signal at ecgSignal.
      const auto value = static_cast<std::int16_t>(
          static_cast<std::size_t>(s) == ecgSignal ? std::lround(1000 * spike) : 0);
      // Format 16 stores the low byte first: 1000 is 0x03E8 and is written as E8 03. The inner
      // loop interleaves the signals, one sample of each per instant.
      bytes += static_cast<char>(value & 0xFF);
      bytes += static_cast<char>((value >> 8) & 0xFF);
    }
  }
  return bytes;
}

// A record of `labels` in one format-16 file; the first ECG-labelled signal holds the spikes.
std::string MakeRecord(const std::string& dir, const std::vector<std::string>& labels,
                       std::size_t ecgSignal, std::size_t samples) {
  std::string header =
      "rec " + std::to_string(labels.size()) + " 360 " + std::to_string(samples) + "\n";
  for (const std::string& label : labels) {
    // Every signal line names the same file, which is what makes the interleaved layout of
    // SpikeTrain the right one. The label comes last, as the description field.
    header += "rec.dat 16 1000/mV 16 0 0 0 0 " + label + "\n";
  }
  Write(dir + "/rec.hea", header);
  Write(dir + "/rec.dat", SpikeTrain(samples, static_cast<int>(labels.size()), ecgSignal));
  return dir + "/rec.hea";
}

std::vector<std::int64_t> Intervals(Recording& recording) {
  std::vector<std::int64_t> values;
  // The readings carry their milliseconds as text, and stoll throws on text without a leading
  // number, which fails the test.
  for (readers::Reading reading; recording.Readings().Next(reading);) {
    values.push_back(std::stoll(reading.ms));
  }
  return values;
}

TEST(SignalRecording, DetectsTheBeatsOfTheLeadAndFormsTheirIntervals) {
  struct Case {
    std::vector<std::string> labels;
    std::size_t ecg;     // the signal with the spikes
    std::string lead;    // asked for; empty for the default
    const char* chosen;  // the lead the report names
  };
  const Case cases[] = {
      {{"MLII"}, 0, "", "MLII"},
      {{"Resp", "ECG2"}, 1, "", "ECG2"},     // the first ECG-labelled signal
      {{"V5", "MLII"}, 1, "", "MLII"},       // MLII wherever it stands
      {{"Resp", "Pleth"}, 1, "1", "Pleth"},  // by index
      {{"MLII", "V1"}, 1, "v1", "V1"},       // by label, any case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const std::string dir = TestDir();
    // 30 * 360 = 10800 samples hold 37 spike peaks, the last at 10512. The bound below is 10800 /
    // 288 - 3 = 34 intervals.
    const std::size_t samples = 30 * static_cast<std::size_t>(kRateHz);
    OpenOptions options;
    options.lead = c.lead;
    Opened opened = OpenRecording(MakeRecord(dir, c.labels, c.ecg, samples), "rec", options);
    ASSERT_FALSE(opened.problem);
    const std::optional<SignalDetection>& detection = opened.recording->Describe().detection;
    ASSERT_TRUE(detection);
    EXPECT_EQ(detection->lead, c.chosen);
    EXPECT_EQ(detection->rateHz, kRateHz);
    EXPECT_EQ(detection->signalSeconds, 30);
    const std::vector<std::int64_t> intervals = Intervals(*opened.recording);
    // Every spike but perhaps the first while the detector learns the signal, each 800 ms on.
    EXPECT_GE(intervals.size(), samples / kBeatEverySamples - 3);
    // Intervals lie between beats, so n of them need n + 1 beats.
    EXPECT_EQ(detection->beats, intervals.size() + 1);
    for (const std::int64_t ms : intervals) {
      EXPECT_EQ(ms, 800);
    }
    // The next case gets the same folder name, so the files of this one are cleared first.
    std::filesystem::remove_all(dir);
  }
}

TEST(SignalRecording, NamesEverySignalWhenNoLeadFits) {
  struct Case {
    std::string lead;
    const char* message;
  };
  const Case cases[] = {
      {"", "no ECG lead among the signals 0 \"Resp\", 1 \"ABP\": choose one with --lead"},
      {"V2", "no signal \"V2\" (by label or index from 0) among 0 \"Resp\", 1 \"ABP\""},
      {"2", "no signal \"2\""},
  };
  const std::string dir = TestDir();
  // Signal 0 does hold spikes, but its label is no ECG label: the default lead is chosen by label,
  // not by looking at the samples.
  const std::string header = MakeRecord(dir, {"Resp", "ABP"}, 0, 1000);
  for (const Case& c : cases) {
    OpenOptions options;
    options.lead = c.lead;
    const Opened opened = OpenRecording(header, "rec", options);
    ASSERT_TRUE(opened.problem);
    EXPECT_EQ(opened.problem->kind, OpenProblem::Kind::kNoLead);
    EXPECT_EQ(opened.problem->lead.labels, (std::vector<std::string>{"Resp", "ABP"}));
    // The expected text is searched for within the message, so a case may give only the part that
    // matters to it. Index 2 is the first one past the two signals.
    const std::string text = DescribeLeadProblem(opened.problem->lead, "--lead LABEL|N");
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  std::filesystem::remove_all(dir);
}

// A lead outside the detector's rates is refused before a sample is read, at the range's edges.
TEST(SignalRecording, RefusesALeadAtARateTheDetectorDoesNotTake) {
  struct Case {
    int rateHz;
    bool taken;
  };
  const Case cases[] = {{49, false}, {50, true}, {5000, true}, {5001, false}};
  const std::string dir = TestDir();
  // One sample file serves every case, since only the rate in the header changes.
  Write(dir + "/rec.dat", SpikeTrain(1000, 1, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rateHz);
    Write(dir + "/rec.hea",
          "rec 1 " + std::to_string(c.rateHz) + " 1000\nrec.dat 16 1000/mV 16 0 0 0 0 MLII\n");
    const Opened opened = OpenRecording(dir + "/rec.hea", "rec", {});
    if (c.taken) {
      // A rate that is taken may still end in another problem, as 1000 samples at 5000 Hz last
      // only 0.2 s. Only a refusal for the rate is ruled out here.
      EXPECT_TRUE(!opened.problem || opened.problem->kind != OpenProblem::Kind::kLeadRate);
      continue;
    }
    ASSERT_TRUE(opened.problem);
    EXPECT_EQ(opened.problem->kind, OpenProblem::Kind::kLeadRate);
    EXPECT_EQ(opened.problem->rateHz, c.rateHz);
    EXPECT_EQ(opened.problem->lead.labels, (std::vector<std::string>{"MLII"}));
    EXPECT_EQ(DescribeLeadRate("MLII", opened.problem->rateHz),
              "lead MLII is sampled at " + std::to_string(c.rateHz) +
                  " Hz, outside the 50..5000 Hz the beat detector takes");
  }
  std::filesystem::remove_all(dir);
}

// The beats written out read back as the annotation reader reads annotated beats.
TEST(SignalRecording, WritesTheBeatsAsAnnotationsOrCsv) {
  const std::string dir = TestDir();
  const std::string header = MakeRecord(dir, {"MLII"}, 0, 20 * 360);
  OpenOptions options;
  options.beatsOut = dir + "/rec.qrs";
  Opened opened = OpenRecording(header, "rec", options);
  ASSERT_FALSE(opened.problem);
  const std::vector<std::int64_t> detected = Intervals(*opened.recording);

  const readers::RegularFile file = readers::OpenRegularFile(options.beatsOut);
  ASSERT_NE(file.file, nullptr);
  readers::FileSource source(file.file);
  readers::WfdbReadings annotations(source, readers::Frequency{360, 0, "360"},
                                    readers::BeatSelection::kAll);
  std::vector<std::int64_t> read;
  for (readers::Reading reading; annotations.Next(reading);) {
    read.push_back(std::stoll(reading.ms));
  }
  // The test closes the file itself, once the reader has been drained. The checks below only ask
  // the reader for the state it ended in.
  std::fclose(file.file);
  EXPECT_FALSE(annotations.Error());
  EXPECT_TRUE(annotations.Decoder().EndWordRead());
  EXPECT_EQ(read, detected);

  options.beatsOut = dir + "/beats.csv";
  // The readings are not drained this time, so the beats file has to be complete when
  // OpenRecording returns.
  opened = OpenRecording(header, "rec", options);
  ASSERT_FALSE(opened.problem);
  std::ifstream csv(options.beatsOut);
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "sample,time_s");
  std::vector<double> times;
  for (long sample = 0; std::getline(csv, line);) {
    double seconds = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%ld,%lf", &sample, &seconds), 2) << line;
    // Half a sample, about 1.4 ms, is the most a printed time may be off and still point to its
    // own sample.
    EXPECT_NEAR(seconds, static_cast<double>(sample) / 360, 0.5 / 360);
    times.push_back(seconds);
  }
  EXPECT_EQ(times.size(), detected.size() + 1);

  // The parent folder doesn't exist, and the failure to write has to surface as a problem of the
  // opening.
  options.beatsOut = dir + "/no/such/folder/beats.csv";
  opened = OpenRecording(header, "rec", options);
  ASSERT_TRUE(opened.problem);
  EXPECT_EQ(opened.problem->kind, OpenProblem::Kind::kBeatsOut);
  std::filesystem::remove_all(dir);
}

// The first 10 s of MIT-BIH record 100: the intervals of the detected beats against those of
// the cardiologists' annotations.
TEST(SignalRecording, FindsTheAnnotatedBeatsOfARealRecord) {
  Opened opened = OpenRecording(std::string(KEP_TEST_DATA_DIR) + "/wfdb_signal/100.hea", "100", {});
  ASSERT_FALSE(opened.problem);
  const std::vector<std::int64_t> detected = Intervals(*opened.recording);

  const readers::RegularFile file =
      readers::OpenRegularFile(std::string(KEP_TEST_DATA_DIR) + "/mitdb/100.atr");
  ASSERT_NE(file.file, nullptr);
  readers::FileSource source(file.file);
  readers::WfdbAnnotationReader reader(source, readers::Frequency{360, 0, "360"},
                                       readers::BeatSelection::kAll);
  std::vector<std::int64_t> annotated;
  // Next has to run first, since it fills the interval whose time is then tested. The time limit
  // stops the annotations where the 10 s of signal end.
  for (readers::WfdbInterval interval; reader.Next(interval) && interval.at.ms <= 10000;) {
    annotated.push_back(interval.ms);
  }
  std::fclose(file.file);
  // The loop indexes both lists by the same position, so a difference in length has to end the
  // test here.
  ASSERT_EQ(detected.size(), annotated.size());
  for (std::size_t i = 0; i < detected.size(); ++i) {
    EXPECT_NEAR(detected[i], annotated[i], kPlacementToleranceMs) << "interval " << i;
  }
}

}  // namespace
}  // namespace kep::analysis
