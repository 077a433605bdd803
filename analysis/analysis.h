#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "input_reader.h"

namespace kep_cli {

using kep_readers::Reading;

struct Settings {
  int age = 35;
  int dbSelector = 0;  // 1 HeartMath, any other value the KEP norms
  int windowMs = 30000;
};

// The analyzer's results at one moment. Without a score (fewer than three stored intervals)
// hasScore is false and rmssd, score, rawScore and index hold the engine's markers.
struct Figures {
  std::size_t storedCount = 0;
  int storedTotalMs = 0;
  bool hasScore = false;
  double rmssd = -1.0;
  double score = 9999.0;     // clamped to [-3, 3]
  double rawScore = 9999.0;  // before clamping
  int index = -3;
};

// What one input value did to the analyzer.
struct Beat {
  bool accepted = false;
  std::size_t removed = 0;  // intervals the outlier pass after this value removed
  Figures after;            // state after the value, scored with the settings
  // The analyzer's stored series after the value; valid only while the observer runs.
  const std::vector<unsigned>* stored = nullptr;
};

struct Summary {
  std::size_t read = 0;
  std::size_t accepted = 0;
  std::size_t rejected = 0;
  std::size_t removed = 0;  // removed as outliers, over the whole input
  Figures figures;
  std::string dbName;  // name the engine gives the selected norm database
};

using BeatObserver = std::function<void(const Reading&, const Beat&)>;

// Feeds every reading, in order, to a freshly initialised engine exactly as the Java bridge would
// and scores the result. With an observer, the score is also formed after every value and passed
// on with it; this keeps the cost per value constant, as the engine's operations are.
[[nodiscard]] Summary Analyze(const std::vector<Reading>& readings, const Settings& settings,
                              const BeatObserver& observer = nullptr);

// The engine's demonstration set 0, one reading per interval, positions as line numbers.
[[nodiscard]] std::vector<Reading> DemonstrationReadings();

}  // namespace kep_cli
