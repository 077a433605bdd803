#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "artefacts/artefacts.h"
#include "readers/reading.h"

namespace kep::analysis {

// A recording's values with ectopic, missed, extra and misplaced beats mended, held compactly:
// of each value read its value in whole ms, its place and its finding; of each corrected reading
// its origin and value. A value's text is kept only where it is not the value's decimal digits
// (beyond 64 bits), and the time a reader left out only where there is some, so that the whole
// correction keeps 44 bytes a value (52 with a beat file's places: an index and a time) instead
// of two copies of every reading (160). The readings are formed again one at a time where they
// are wanted.
class CorrectedSeries {
 public:
  // Reads the source to its end and corrects its values with the range the engine accepts. A
  // reading that follows time the reader's selection left out starts a stretch of its own: no
  // correction joins values that were not neighbours in the recording. A reading that no
  // correction touched is passed on exactly as read.
  explicit CorrectedSeries(readers::ReadingSource& source);

  [[nodiscard]] std::size_t ReadCount() const { return m_valuesMs.size(); }
  [[nodiscard]] std::size_t Size() const { return m_origins.size(); }
  // Reading i as read, and corrected reading k.
  [[nodiscard]] readers::Reading Read(std::size_t i) const;
  [[nodiscard]] readers::Reading Corrected(std::size_t k) const;
  // The text of reading i as read.
  [[nodiscard]] std::string ReadText(std::size_t i) const;

  // For each corrected reading, the readings read it came from (indices of Read).
  [[nodiscard]] const std::vector<artefacts::Origin>& Origins() const { return m_origins; }
  [[nodiscard]] const std::vector<artefacts::Finding>& Findings() const { return m_findings; }
  [[nodiscard]] const artefacts::Counts& Counts() const { return m_counts; }
  // The time of the readings read that lie in stretches of irregular rhythm.
  [[nodiscard]] std::uint64_t IrregularMs() const { return m_irregularMs; }
  // The source's, if it ended at a fault.
  [[nodiscard]] const std::optional<readers::ReadError>& Error() const { return m_error; }

  // Moves the origins and findings out, for a caller that keeps them on their own.
  [[nodiscard]] std::vector<artefacts::Origin> TakeOrigins() { return std::move(m_origins); }
  [[nodiscard]] std::vector<artefacts::Finding> TakeFindings() { return std::move(m_findings); }

 private:
  // The places of the readings read: a number each (a line's, or an annotation's index with its
  // time) while every place has that shape, every place in full from the first one that has not.
  class Places {
   public:
    void Add(const readers::Location& at);
    [[nodiscard]] readers::Location At(std::size_t i) const;

   private:
    [[nodiscard]] bool Compact(const readers::Location& at) const;
    std::optional<readers::Location::Kind> m_kind;
    std::vector<std::uint64_t> m_numbers;
    std::vector<std::int64_t> m_timesMs;  // annotations only
    std::vector<readers::Location> m_whole;
    bool m_full = false;  // m_whole holds every place
  };

  void Keep(const readers::Reading& reading);
  void CorrectStretch(std::size_t first, std::size_t end);
  [[nodiscard]] std::uint64_t LeftOutBefore(std::size_t i) const;

  std::vector<std::int64_t> m_valuesMs;  // of each reading read; -1 beyond 64 bits
  Places m_places;
  std::vector<std::pair<std::size_t, std::string>> m_texts;        // by index: not the digits
  std::vector<std::pair<std::size_t, std::uint64_t>> m_leftOutMs;  // by index: where not 0
  std::vector<artefacts::Finding> m_findings;                      // one per reading read
  std::vector<std::int64_t> m_intervalsMs;                         // the corrected series
  std::vector<artefacts::Origin> m_origins;                        // one per corrected reading
  artefacts::Counts m_counts{};                                    // indexed by artefacts::Kind
  std::uint64_t m_irregularMs = 0;
  std::optional<readers::ReadError> m_error;
};

// The corrected readings, one at a time, as a source to analyse; none where the series' source
// ended at a fault.
class CorrectedSource final : public readers::ReadingSource {
 public:
  explicit CorrectedSource(const CorrectedSeries& series) : m_series(series) {}
  bool Next(readers::Reading& reading) override;
  [[nodiscard]] const std::optional<readers::ReadError>& Error() const override { return m_error; }

 private:
  const CorrectedSeries& m_series;
  std::size_t m_next = 0;
  std::optional<readers::ReadError> m_error;  // never set: the series' source holds it
};

// A correction with every reading formed, read and corrected, for callers that want them all.
struct CorrectedReadings {
  std::vector<readers::Reading> readings;  // the corrected series, in order
  // For each corrected reading, the readings read it came from (indices into `read`).
  std::vector<artefacts::Origin> origins;
  std::vector<readers::Reading> read;        // the readings as read
  std::vector<artefacts::Finding> findings;  // one per reading read
  artefacts::Counts counts{};                // indexed by artefacts::Kind
  std::uint64_t irregularMs = 0;             // the readings read in irregular rhythm, summed
  std::optional<readers::ReadError> error;   // the source's, if it ended at a fault
};

// The reading's value in whole ms as the artefact detection takes it; -1 (no interval) where it
// does not fit 64 bits.
[[nodiscard]] std::int64_t ReadValueMs(const readers::Reading& reading);

// CorrectedSeries(source) with every reading formed.
[[nodiscard]] CorrectedReadings CorrectReadings(readers::ReadingSource& source);

// What a summary of the corrected series reports of the correction: the corrected intervals, and
// of each kind how many were found and corrected.
[[nodiscard]] Summary::Artefacts ArtefactsOf(const CorrectedSeries& corrected);
[[nodiscard]] Summary::Artefacts ArtefactsOf(const CorrectedReadings& corrected);

// Whether corrected reading k was formed by a correction (not passed on as read).
[[nodiscard]] bool Mended(const CorrectedSeries& corrected, std::size_t k);
[[nodiscard]] bool Mended(const CorrectedReadings& corrected, std::size_t k);

// Of corrected reading k: the kind of the values read it came from, the first of them not normal.
[[nodiscard]] artefacts::Kind KindOf(const CorrectedSeries& corrected, std::size_t k);
[[nodiscard]] artefacts::Kind KindOf(const CorrectedReadings& corrected, std::size_t k);

// Of corrected reading k: the kind of the values read it came from (the first of them not
// normal; "normal" where all are) and those values, space-separated: "missed,1601".
[[nodiscard]] std::string ArtefactColumns(const CorrectedSeries& corrected, std::size_t k);
[[nodiscard]] std::string ArtefactColumns(const CorrectedReadings& corrected, std::size_t k);

// Of corrected reading k: the values read it came from, space-separated (the read_ms column).
[[nodiscard]] std::string ReadValuesText(const CorrectedSeries& corrected, std::size_t k);
[[nodiscard]] std::string ReadValuesText(const CorrectedReadings& corrected, std::size_t k);

}  // namespace kep::analysis
