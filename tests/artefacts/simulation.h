#pragma once

// Simulated artefacts in clean stretches of a real recording, as the method's authors measured
// it: missed beats (two intervals merged), extra beats (one split at a random point) and
// misplaced beats (one moved by a fraction of its interval), each kind alone, one artefact in
// every kSpacing values. A fixed seed and a generator whose output the C++ standard fixes make
// the figures the same on every platform.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "artefacts/artefacts.h"

namespace kep::artefacts::test {

inline constexpr std::size_t kStretchLength = 300;
inline constexpr std::size_t kSpacing = 30;
inline constexpr std::uint64_t kSeed = 20;

// Consecutive stretches of kStretchLength values all in the accepted range and with no
// successive difference above a fifth of the earlier value (Malik's rule): clean sinus rhythm.
[[nodiscard]] std::vector<std::vector<std::int64_t>> CleanStretches(
    const std::vector<std::int64_t>& valuesMs, const kep::artefacts::AcceptedRange& range);

enum class Artefact { kMissed, kExtra, kMisplaced };

struct Simulated {
  Artefact artefact = Artefact::kMissed;
  double fraction = 0;  // kMisplaced: how far the beat moves, in its interval (< 0: earlier)
};

struct SimulationScore {
  std::size_t artefacts = 0;
  std::size_t detected = 0;    // a value of the artefact flagged
  std::size_t rightKind = 0;   // ... as missed (m = 2), extra, or ectopic, long or short
  std::size_t untouched = 0;   // values no artefact changed
  std::size_t falseFlags = 0;  // ... flagged
  // Mean over the stretches of |measure - clean measure| / clean measure, in %, of the accepted
  // values without and with correction.
  double rmssdErrorUncorrectedPct = 0;
  double rmssdErrorCorrectedPct = 0;
  double sdnnErrorUncorrectedPct = 0;
  double sdnnErrorCorrectedPct = 0;

  [[nodiscard]] double Sensitivity() const;
  [[nodiscard]] double Specificity() const;
};

[[nodiscard]] SimulationScore Simulate(const std::vector<std::vector<std::int64_t>>& stretches,
                                       const Simulated& simulated,
                                       const kep::artefacts::AcceptedRange& range,
                                       kep::artefacts::Spread spread);

[[nodiscard]] std::string Describe(const Simulated& simulated);

// The values of a list of whole ms, one a line.
[[nodiscard]] std::vector<std::int64_t> LoadValues(const std::string& path);

}  // namespace kep::artefacts::test
