#pragma once

// Labelled recordings scored as the evaluation program and the figures' test score them: a WFDB
// signal record's lead through the detector against its reference beat annotations, and a chest
// strap's export against the strap's own intervals.

#include <optional>
#include <string>
#include <vector>

#include "beats/scoring.h"

namespace kep::beats::testing {

struct RecordScoring {
  std::string annotator = "atr";  // the reference annotation file's extension
  std::string lead;               // by label or index; empty: the default lead
  double skipS = kLeftOutStartS;  // left out at the start
  bool annotatedSpan = false;     // score only from the first to the last reference beat
};

// One record (its header's path) compared; none with `error` saying why.
[[nodiscard]] std::optional<Comparison> ScoreRecord(const std::string& header,
                                                    const RecordScoring& scoring,
                                                    std::string& error);

// The record headers named: files as given, folders' headers in name order (by length first, so
// that 2 comes before 10).
[[nodiscard]] std::vector<std::string> RecordHeaders(const std::vector<std::string>& paths);

// A strap's export, `time` (ns), `ecg` (mV) and, on some rows, `hr` and `rr` (ms) columns.
struct StrapRecording {
  std::vector<double> ecg;
  std::vector<double> rrMs;
  double rateHz = 0;  // from the time stamps: samples less one over their span
};

[[nodiscard]] std::optional<StrapRecording> ReadStrapExport(const std::string& path);

// The detected beats of the strap's ECG against its intervals; `beats` gets their count.
[[nodiscard]] IntervalAgreement ScoreStrap(const StrapRecording& recording, std::size_t& beats);

}  // namespace kep::beats::testing
