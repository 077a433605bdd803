#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "artefacts/artefacts.h"
#include "readers/reading.h"

namespace kep::analysis {

// A recording's readings with ectopic, missed, extra and misplaced beats mended, to be analysed
// in place of the readings as read.
struct CorrectedReadings {
  std::vector<readers::Reading> readings;  // the corrected series, in order
  // For each corrected reading, the readings read it came from (indices into `read`).
  std::vector<artefacts::Origin> origins;
  std::vector<readers::Reading> read;        // the readings as read
  std::vector<artefacts::Finding> findings;  // one per reading read
  artefacts::Counts counts{};                // indexed by artefacts::Kind
  std::optional<readers::ReadError> error;   // the source's, if it ended at a fault
};

// The reading's value in whole ms as the artefact detection takes it; -1 (no interval) where it
// does not fit 64 bits.
[[nodiscard]] std::int64_t ReadValueMs(const readers::Reading& reading);

// Reads the source to its end and corrects its values with the range the engine accepts. A
// reading that follows time the reader's selection left out starts a stretch of its own: no
// correction joins values that were not neighbours in the recording. A reading that no
// correction touched is passed on exactly as read.
[[nodiscard]] CorrectedReadings CorrectReadings(readers::ReadingSource& source);

// What a summary of the corrected series reports of the correction: the values read, and of each
// kind how many were found and corrected.
[[nodiscard]] Summary::Artefacts ArtefactsOf(const CorrectedReadings& corrected);

// Whether corrected reading k was formed by a correction (not passed on as read).
[[nodiscard]] bool Mended(const CorrectedReadings& corrected, std::size_t k);

// Of corrected reading k: the kind of the values read it came from, the first of them not normal.
[[nodiscard]] artefacts::Kind KindOf(const CorrectedReadings& corrected, std::size_t k);

// Of corrected reading k: the kind of the values read it came from (the first of them not
// normal; "normal" where all are) and those values, space-separated: "missed,1601".
[[nodiscard]] std::string ArtefactColumns(const CorrectedReadings& corrected, std::size_t k);

// Of corrected reading k: the values read it came from, space-separated (the read_ms column).
[[nodiscard]] std::string ReadValuesText(const CorrectedReadings& corrected, std::size_t k);

}  // namespace kep::analysis
