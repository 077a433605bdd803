#pragma once

// A look at the values of an uncorrected analysis for artefacts: the share of values read that
// one round of the artefact detection flags (ectopic, missed, extra, long or short), so that the
// reports can point to the correction when it would change the result. Memory is one block of
// values, not the recording.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "artefacts/artefacts.h"
#include "readers/reading.h"

namespace kep::analysis {

// At this share of flagged values the reports advise the correction. In the MIT-BIH records of
// tests/data, 30 to 51 % of the values of 106, 119, 201 and 222 are flagged, and the correction
// moves the stored series' RMSSD from 123..466 ms to 29..109 ms (record 119: index 1 to 3);
// 100 and 105 have 3 to 4 %, where the outlier passes already keep the score within 0.07 of the
// corrected one, and the other recordings under 1.3 %.
inline constexpr double kCorrectionAdvisedShare = 0.10;

// The kinds a correction reports, in the order the reports and their schema name them.
inline constexpr artefacts::Kind kReportedKinds[] = {
    artefacts::Kind::kEctopic, artefacts::Kind::kMissed, artefacts::Kind::kExtra,
    artefacts::Kind::kLong, artefacts::Kind::kShort};

struct ScreenResult {
  std::size_t valuesRead = 0;
  std::size_t flagged = 0;  // classed ectopic, missed, extra, long or short

  [[nodiscard]] double Share() const {
    return valuesRead == 0 ? 0.0 : static_cast<double>(flagged) / static_cast<double>(valuesRead);
  }
  [[nodiscard]] bool CorrectionAdvised() const { return Share() >= kCorrectionAdvisedShare; }
};

// Fed every reading in order. Values are classified in blocks of kBlock with kMargin values of
// context on either side, enough for every verdict (each depends on the values within 54 of
// it); time left out before a reading starts a stretch of its own, as the correction treats it.
class ArtefactScreen {
 public:
  static constexpr std::size_t kBlock = 1 << 15;
  static constexpr std::size_t kMargin = 128;

  void Add(const readers::Reading& reading);
  [[nodiscard]] ScreenResult Finish();

 private:
  // Classifies what is held and counts the values from m_counted up to the end less `keep`.
  void Count(std::size_t keep);

  std::vector<std::int64_t> m_values;
  std::size_t m_counted = 0;  // values at the front of m_values counted before (context only)
  ScreenResult m_result;
};

}  // namespace kep::analysis
