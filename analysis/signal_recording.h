#pragma once

// Signal records as recordings: one ECG lead of a WFDB signal record or an EDF/EDF+/BDF file
// streamed through the beat detector, its beats turned into intervals as the WFDB annotation
// reader turns annotated beats into intervals.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/format.h"
#include "readers/signal.h"

namespace kep::analysis {

// The signal format of the file at `path` by its name and first bytes, as the opener recognises
// it; none for a file of another format or one that cannot be opened.
[[nodiscard]] std::optional<readers::Format> SignalFormatOfFile(const std::string& path);

// The reader of a signal record at `path`, of a format that yields signals (wfdb-signal, edf).
[[nodiscard]] std::unique_ptr<readers::SignalSource> OpenSignal(const std::string& path,
                                                                readers::Format format);

// A rate as decimal text to the microhertz, without trailing zeros: "360", "130.16".
[[nodiscard]] std::string RateText(double rateHz);

// How much of the lead a figure shows.
constexpr double kStripSeconds = 10.0;

// Beat times are counted in ticks this much finer than the lead's samples, so that the
// detector's sub-sample placement reaches the intervals.
constexpr std::int64_t kTicksPerSample = 256;

// How the beats of a signal record were found, as the reports describe it.
struct SignalDetection {
  readers::Format format = readers::Format::kWfdbSignal;
  std::string lead;  // the lead's label
  std::size_t leadIndex = 0;
  double rateHz = 0;
  std::uint64_t beats = 0;
  double signalSeconds = 0;    // of the lead
  double unusableSeconds = 0;  // flat, saturated or missing, where no beat is looked for
  // Each sample was timed by its own stamp (a chest strap's saved stream): the beats were timed
  // from the samples' times and the stream's breaks kept, as the live stream does.
  bool sampleTimes = false;
  // The first kStripSeconds of the lead and the beats' times within them (s), for a figure.
  std::vector<double> stripValues;
  std::vector<double> stripBeatsS;
  std::string unit;  // of the lead's values
  // Problems of the record that did not stop the reading (a checksum, a cut file), for warnings.
  std::vector<readers::SignalProblem> problems;
};

// The beats detected in a lead, located in time.
struct DetectedBeat {
  std::int64_t sample = 0;  // the sample nearest the peak, from the record's first
  std::int64_t ticks = 0;   // the peak's time in ticks of kTicksPerSample a sample
  bool afterGap = false;    // the first beat after a gap in the record (EDF+D): no interval
};

// The problem of a record whose signals include no ECG lead, or none of the label asked for.
struct LeadProblem {
  std::vector<std::string> labels;  // every signal's, in order
  std::string asked;                // the lead asked for; empty for the default
};

// What is wrong and how to choose, naming every signal: "no ECG lead among the signals 0 \"Resp\",
// 1 \"ABP\": choose one with --lead LABEL|N", `choose` being the front end's way to choose.
[[nodiscard]] std::string DescribeLeadProblem(const LeadProblem& problem,
                                              const std::string& choose);

// A lead at a rate the beat detector does not take: "lead MLII is sampled at 20 Hz, outside the
// 50..5000 Hz the beat detector takes".
[[nodiscard]] std::string DescribeLeadRate(const std::string& label, double rateHz);

}  // namespace kep::analysis
