#pragma once

// Shared by the parts of the library; not installed with it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "artefacts/artefacts.h"
#include "artefacts/sorted_window.h"

namespace kep::artefacts::internal {

// A value that can be an interval between two beats.
[[nodiscard]] inline bool Usable(std::int64_t valueMs) {
  return valueMs > 0 && valueMs <= kLongestValueMs;
}

inline constexpr std::size_t kMedianHalfWidth = 5;   // medRR over 11 values
inline constexpr std::size_t kSpreadHalfWidth = 45;  // Th1 and Th2 over 91 values

inline constexpr double kIrregularOff = 2;

// The figures of the rules that were chosen by measurement on labelled databases (see the
// README); a program that measures them with other figures passes its own.
struct Tuning {
  // Th1 and Th2 are at least these shares of medRR(j) with the robust spread.
  double jumpFloorShare = 0.12;
  double distanceFloorShare = 0.15;
  // A beat is irregular where its value differs from each of the three before by more than this
  // share of medRR(j) and it is neither the short value nor the pause of a premature beat; a
  // value lies in a stretch of irregular rhythm where at least irregularShare of the
  // 2 kIrregularHalfWidth + 1 values around it are irregular beats, in a run of such values.
  // Off by default (a share above 1): measured on the databases it recognises atrial
  // fibrillation, but it also takes runs of ventricular bigeminy for it (see the README).
  double irregularDifferenceShare = 0.06;
  double irregularShare = kIrregularOff;
};
inline constexpr std::size_t kIrregularHalfWidth = 30;

// What one round of detection says of a value.
struct Verdict {
  Kind kind = Kind::kNormal;
  std::uint8_t parts = 1;  // kMissed: m
};

// Th1 (of dRR) or Th2 (of mRR) at each j of a stretch: 5.2 quartile deviations of |x| over the 91
// values centred on j, for the robust spread of the regular values only and at least floorShare
// of medRR(j); never below 1 ms. The published spread is formed for every j at once by sliding
// the window; the robust one only for the j a rule asks about, since its floor alone rules out
// nearly every value (a jump or a distance to the median beyond the floor is rare).
class Threshold {
 public:
  // x and medRr must outlive the threshold.
  Threshold(const std::vector<double>& x, const std::vector<double>& medRr, Spread spread,
            double floorShare);

  // A bound that At(j) is not below, known without forming it.
  [[nodiscard]] double Lower(std::size_t j) const;
  [[nodiscard]] double At(std::size_t j);
  // |x(j)| / At(j) is at most limit, decided by the bound alone; false says nothing.
  [[nodiscard]] bool SurelyWithin(std::size_t j, double limit) const;

 private:
  [[nodiscard]] bool Regular(std::size_t k) const;
  double Form(std::size_t j);
  void FillWindow(std::size_t j);
  void StepWindow(bool forward);

  const std::vector<double>& m_x;
  const std::vector<double>& m_medRr;
  Spread m_spread;
  double m_floorShare;
  std::vector<double> m_formed;  // NaN where not formed yet
  SortedWindow m_window;         // robust: the regular values around m_windowAt
  std::optional<std::size_t> m_windowAt;
  std::vector<double> m_scratch;  // the window's values before sorting
};

// Classifies a stretch of n usable values.
[[nodiscard]] std::vector<Verdict> ClassifyStretch(const std::int64_t* valuesMs, std::size_t n,
                                                   Spread spread, const Tuning& tuning);

// Marks a value of a mended stretch that is not one of the stretch before.
inline constexpr std::size_t kChanged = static_cast<std::size_t>(-1);

// Classifies a stretch that differs from one classified before only where values were mended, as
// ClassifyStretch would: previous[j] is the index in the stretch before of value j, or kChanged,
// before holds the verdicts of the stretch before, and firstDifferenceChanged tells whether dRR(0)
// (the mean difference, which depends on the ends and the length) changed. Only the verdicts near
// a changed value are formed afresh.
[[nodiscard]] std::vector<Verdict> Reclassify(const std::int64_t* valuesMs, std::size_t n,
                                              Spread spread,
                                              const std::vector<std::size_t>& previous,
                                              const std::vector<Verdict>& before,
                                              bool firstDifferenceChanged, const Tuning& tuning);

// Correct and Classify with other figures of the rules.
[[nodiscard]] Correction CorrectTuned(const std::vector<std::int64_t>& valuesMs,
                                      const AcceptedRange& range, Spread spread,
                                      const Tuning& tuning);
[[nodiscard]] std::vector<Finding> ClassifyTuned(const std::vector<std::int64_t>& valuesMs,
                                                 Spread spread, const Tuning& tuning);

// dRR(0): the mean of the other successive differences; 0 for fewer than two values.
[[nodiscard]] double MeanDifference(const std::int64_t* valuesMs, std::size_t n);

}  // namespace kep::artefacts::internal
